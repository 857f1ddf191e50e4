#include "platform/desktop/commands/CommandClient.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::desktop {

namespace {

// A busy instance answers at its next event-loop turn; one that does not answer in five seconds
// is hung, and saying "delivered" would be a lie.
constexpr int kReplyTimeoutMs = 5000;

// Connects to the instance and sends `word` and a newline; the open socket, or -1.
int sendLine(const QString& socketPath, const QByteArray& word) {
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    if (path.size() >= static_cast<int>(sizeof address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const QByteArray line = word + '\n';
    if (send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) != line.size()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes, `stopAtNewline` sees a line end, or `limit` bytes are in; false
// when the limit was passed or no answer came in time.
bool readReply(int fd, QByteArray& reply, int limit, bool stopAtNewline) {
    char buffer[512];
    pollfd p{fd, POLLIN, 0};
    while (true) {
        if (poll(&p, 1, kReplyTimeoutMs) <= 0)
            return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        reply.append(buffer, n);
        if (reply.size() > limit)
            return false;
        if (stopAtNewline && reply.contains('\n'))
            return true;
    }
}

} // namespace

SendResult sendCommand(const QString& socketPath, const QByteArray& word) {
    const int fd = sendLine(socketPath, word);
    if (fd < 0)
        return SendResult::notRunning;
    QByteArray reply;
    readReply(fd, reply, 8, true);
    close(fd);
    return reply.startsWith("ok\n") ? SendResult::delivered : SendResult::refused;
}

std::optional<QByteArray> queryStatus(const QString& socketPath, int maxBytes) {
    const int fd = sendLine(socketPath, "status");
    if (fd < 0)
        return std::nullopt;
    QByteArray reply;
    const bool complete = readReply(fd, reply, maxBytes, false);
    close(fd);
    // A report ends with a line end; a refusal is an empty, closed connection.
    if (!complete || !reply.endsWith('\n'))
        return std::nullopt;
    return reply;
}

} // namespace velmora::desktop
