#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora::desktop {

// The sending end of `velmora <command>`: hands one command word to the running instance.
// Plain sockets, so it runs before (and without) any Qt application or X connection.
enum class SendResult { delivered, notRunning, refused };
SendResult sendCommand(const QString& socketPath, const QByteArray& word);

// Asks the running instance for its status report (at most `maxBytes`). None when nothing runs
// there, it refuses, or it sends no complete report within five seconds.
std::optional<QByteArray> queryStatus(const QString& socketPath, int maxBytes);

} // namespace velmora::desktop
