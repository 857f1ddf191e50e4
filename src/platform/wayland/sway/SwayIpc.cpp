#include "platform/wayland/sway/SwayIpc.h"

#include <QElapsedTimer>
#include <cstring>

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

} // namespace

QByteArray swayFrame(std::uint32_t type, const QByteArray& payload) {
    QByteArray frame(kMagic, kMagicSize);
    const auto length = static_cast<std::uint32_t>(payload.size());
    frame.append(reinterpret_cast<const char*>(&length), 4);
    frame.append(reinterpret_cast<const char*>(&type), 4);
    frame.append(payload);
    return frame;
}

bool SwayRequests::connected() {
    if (socket_.state() == QLocalSocket::ConnectedState)
        return true;
    if (path_.isEmpty())
        return false;
    socket_.abort();
    socket_.connectToServer(path_);
    return socket_.waitForConnected(kReplyTimeoutMs);
}

std::optional<QByteArray> SwayRequests::request(std::uint32_t type, const QByteArray& payload) {
    if (!connected())
        return std::nullopt;
    socket_.write(swayFrame(type, payload));
    if (!socket_.waitForBytesWritten(kReplyTimeoutMs)) {
        socket_.abort();
        return std::nullopt;
    }
    QElapsedTimer waited;
    waited.start();
    QByteArray data;
    for (;;) {
        data += socket_.readAll();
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
        if (left <= 0 || !socket_.waitForReadyRead(left))
            break;
    }
    socket_.abort();
    return std::nullopt;
}

SwayEvents::SwayEvents(QString socketPath, std::function<void(std::uint32_t, const QByteArray&)> event)
    : path_(std::move(socketPath)), event_(std::move(event)) {
    connect(&socket_, &QLocalSocket::readyRead, this, &SwayEvents::readAvailable);
}

bool SwayEvents::subscribe(const QByteArray& eventsJson) {
    if (path_.isEmpty())
        return false;
    if (socket_.state() != QLocalSocket::ConnectedState) {
        buffer_.clear();
        socket_.connectToServer(path_);
        if (!socket_.waitForConnected(SwayRequests::kReplyTimeoutMs))
            return false;
    }
    socket_.write(swayFrame(SwayMessage::subscribe, eventsJson));
    socket_.flush();
    return true;
}

void SwayEvents::stop() {
    socket_.abort();
    buffer_.clear();
}

void SwayEvents::readAvailable() {
    buffer_ += socket_.readAll();
    for (;;) {
        bool bad = false;
        const std::optional<Header> header = readHeader(buffer_, &bad);
        if (bad) {
            stop();
            return;
        }
        if (!header || buffer_.size() < kHeaderSize + qsizetype(header->length))
            return;
        const QByteArray payload = buffer_.mid(kHeaderSize, header->length);
        buffer_.remove(0, kHeaderSize + header->length);
        if (event_)
            event_(header->type, payload);
    }
}

} // namespace velmora::wayland
