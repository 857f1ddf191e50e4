#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QSocketNotifier;

namespace velmora::wayland {

// sway's IPC (the i3 protocol) on its Unix socket: "i3-ipc", payload length, message type (both
// 32-bit, native byte order), then JSON.
namespace SwayMessage {
constexpr std::uint32_t subscribe = 2;
constexpr std::uint32_t getTree = 4;
constexpr std::uint32_t eventBit = 0x80000000u;
} // namespace SwayMessage

QByteArray swayFrame(std::uint32_t type, const QByteArray& payload);

// One connection to sway for requests, answered in turn. Each request waits for its reply for at most
// `kReplyTimeoutMs`: a compositor that hangs costs a moment, never a frozen program. Both connections
// are plain POSIX sockets, so that the program does not load Qt Network.
class SwayRequests {
public:
    static constexpr int kReplyTimeoutMs = 200;

    explicit SwayRequests(QString socketPath) : path_(std::move(socketPath)) {}
    ~SwayRequests();
    SwayRequests(const SwayRequests&) = delete;
    SwayRequests& operator=(const SwayRequests&) = delete;

    // The reply's JSON; none when sway cannot be reached or did not answer in time.
    std::optional<QByteArray> request(std::uint32_t type, const QByteArray& payload = {});

private:
    bool connected();
    void abort();

    QString path_;
    int fd_ = -1;
};

// A second connection that subscribes to events and hands each one's type and JSON to `event`.
class SwayEvents : public QObject {
    Q_OBJECT

public:
    SwayEvents(QString socketPath, std::function<void(std::uint32_t, const QByteArray&)> event);
    ~SwayEvents() override;
    // Subscribe to `events` (e.g. ["window","workspace"]); false when sway cannot be reached.
    bool subscribe(const QByteArray& eventsJson);
    void stop();

private:
    void readAvailable();

    QString path_;
    std::function<void(std::uint32_t, const QByteArray&)> event_;
    int fd_ = -1;
    QSocketNotifier* reader_ = nullptr;
    QByteArray buffer_;
};

} // namespace velmora::wayland
