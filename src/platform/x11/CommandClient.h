#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::x11 {

// The sending end of `velmora <command>`: hands one command word to the running instance.
// Plain sockets, so it runs before (and without) any Qt application or X connection.
enum class SendResult { delivered, notRunning, refused };
SendResult sendCommand(const QString& socketPath, const QByteArray& word);

} // namespace velmora::x11
