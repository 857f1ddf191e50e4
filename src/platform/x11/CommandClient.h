#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::x11 {

// The sending end of `velmora <command>`: hands one word to the running instance.
// Plain sockets, so it runs before (and without) any Qt application or X connection.
enum class SendResult { delivered, notRunning, refused };
// With `reply`, the answer's second line (the status line for "status") is stored there.
SendResult sendCommand(const QString& socketPath, const QByteArray& word, QByteArray* reply = nullptr);

} // namespace velmora::x11
