#include "platform/x11/CommandClient.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::x11 {

SendResult sendCommand(const QString& socketPath, const QByteArray& word, QByteArray* reply) {
    const QByteArray path = socketPath.toLocal8Bit();
    sockaddr_un address{};
    if (path.size() >= static_cast<int>(sizeof address.sun_path))
        return SendResult::notRunning;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return SendResult::notRunning;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return SendResult::notRunning;
    }
    const QByteArray line = word + '\n';
    if (send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) != line.size()) {
        close(fd);
        return SendResult::notRunning;
    }
    // A busy instance answers at its next event-loop turn; one that does not answer in five
    // seconds is hung, and saying "delivered" would be a lie. The answer is one line, two with a
    // reply, and bounded: a longer one is not ours.
    const int lines = reply ? 2 : 1;
    char answer[1024] = {};
    size_t got = 0;
    pollfd p{fd, POLLIN, 0};
    auto linesIn = [&] { return std::count(answer, answer + got, '\n'); };
    while (got < sizeof answer - 1 && linesIn() < lines && poll(&p, 1, 5000) > 0) {
        const ssize_t n = recv(fd, answer + got, sizeof answer - 1 - got, 0);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (std::strncmp(answer, "ok\n", 3) != 0 || linesIn() < lines)
        return SendResult::refused;
    if (reply) {
        const char* start = answer + 3;
        *reply = QByteArray(start, static_cast<int>(std::strchr(start, '\n') - start));
    }
    return SendResult::delivered;
}

} // namespace velmora::x11
