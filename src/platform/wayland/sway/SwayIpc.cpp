#include "platform/wayland/sway/SwayIpc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::wayland {

namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicSize = 6;
constexpr qsizetype kHeaderSize = kMagicSize + 8;
// A reply larger than this is not sway's: a tree of a few hundred windows is well below it.
constexpr std::uint32_t kMaxPayload = 64u << 20;

struct Header {
    std::uint32_t length;
    std::uint32_t type;
};

// The header at the start of `data`, once it is all there; none while more is needed. `bad` is set
// when the data cannot be a message at all.
std::optional<Header> readHeader(const QByteArray& data, bool* bad) {
    *bad = false;
    if (data.size() < kHeaderSize)
        return std::nullopt;
    if (std::memcmp(data.constData(), kMagic, kMagicSize) != 0) {
        *bad = true;
        return std::nullopt;
    }
    Header h{};
    std::memcpy(&h.length, data.constData() + kMagicSize, 4);
    std::memcpy(&h.type, data.constData() + kMagicSize + 4, 4);
    if (h.length > kMaxPayload) {
        *bad = true;
        return std::nullopt;
    }
    return h;
}

// Waits up to `ms` for `events` on `fd`; false on a timeout or an error.
bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = poll(&p, 1, std::max(ms, 0));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & events);
    }
}

// A non-blocking connection to the Unix socket at `path` within `ms`; -1 when there is none.
int connectTo(const QString& path, int ms) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.isEmpty() || size_t(native.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    int error = 0;
    socklen_t length = sizeof error;
    if (errno == EAGAIN && waitFor(fd, POLLOUT, ms) &&
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
        return fd;
    ::close(fd);
    return -1;
}

// Writes all of `data` within `ms`.
bool writeAll(int fd, const QByteArray& data, int ms) {
    QElapsedTimer waited;
    waited.start();
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, ms - int(waited.elapsed())))
            continue;
        return false;
    }
    return true;
}

// Appends what can be read now to `data`; false when the peer has gone or the connection broke.
bool readWhatIsThere(int fd, QByteArray& data) {
    char chunk[16384];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            data.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace

QByteArray swayFrame(std::uint32_t type, const QByteArray& payload) {
    QByteArray frame(kMagic, kMagicSize);
    const auto length = static_cast<std::uint32_t>(payload.size());
    frame.append(reinterpret_cast<const char*>(&length), 4);
    frame.append(reinterpret_cast<const char*>(&type), 4);
    frame.append(payload);
    return frame;
}

SwayRequests::~SwayRequests() {
    abort();
}

void SwayRequests::abort() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool SwayRequests::connected() {
    if (fd_ >= 0)
        return true;
    if (path_.isEmpty())
        return false;
    fd_ = connectTo(path_, kReplyTimeoutMs);
    return fd_ >= 0;
}

std::optional<QByteArray> SwayRequests::request(std::uint32_t type, const QByteArray& payload) {
    if (!connected())
        return std::nullopt;
    if (!writeAll(fd_, swayFrame(type, payload), kReplyTimeoutMs)) {
        abort();
        return std::nullopt;
    }
    QElapsedTimer waited;
    waited.start();
    QByteArray data;
    for (;;) {
        if (!readWhatIsThere(fd_, data))
            break;
        bool bad = false;
        const std::optional<Header> header = readHeader(data, &bad);
        if (bad)
            break;
        if (header && data.size() >= kHeaderSize + qsizetype(header->length)) {
            if (header->type != type)
                break; // out of step with sway: start afresh on the next request
            return data.mid(kHeaderSize, header->length);
        }
        const int left = kReplyTimeoutMs - int(waited.elapsed());
        if (left <= 0 || !waitFor(fd_, POLLIN, left))
            break;
    }
    abort();
    return std::nullopt;
}

SwayEvents::SwayEvents(QString socketPath, std::function<void(std::uint32_t, const QByteArray&)> event)
    : path_(std::move(socketPath)), event_(std::move(event)) {}

SwayEvents::~SwayEvents() {
    stop();
}

bool SwayEvents::subscribe(const QByteArray& eventsJson) {
    if (path_.isEmpty())
        return false;
    if (fd_ < 0) {
        buffer_.clear();
        fd_ = connectTo(path_, SwayRequests::kReplyTimeoutMs);
        if (fd_ < 0)
            return false;
        reader_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(reader_, &QSocketNotifier::activated, this, &SwayEvents::readAvailable);
    }
    if (!writeAll(fd_, swayFrame(SwayMessage::subscribe, eventsJson), SwayRequests::kReplyTimeoutMs)) {
        stop();
        return false;
    }
    return true;
}

void SwayEvents::stop() {
    delete reader_;
    reader_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

void SwayEvents::readAvailable() {
    if (fd_ < 0)
        return;
    const bool open = readWhatIsThere(fd_, buffer_);
    for (;;) {
        bool bad = false;
        const std::optional<Header> header = readHeader(buffer_, &bad);
        if (bad) {
            stop();
            return;
        }
        if (!header || buffer_.size() < kHeaderSize + qsizetype(header->length))
            break;
        const QByteArray payload = buffer_.mid(kHeaderSize, header->length);
        buffer_.remove(0, kHeaderSize + header->length);
        if (event_)
            event_(header->type, payload);
        if (fd_ < 0)
            return; // the handler stopped us
    }
    // sway has gone: the next subscribe connects afresh.
    if (!open)
        stop();
}

} // namespace velmora::wayland
