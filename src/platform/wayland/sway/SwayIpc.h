#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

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
// `kReplyTimeoutMs`: a compositor that hangs costs a moment, never a frozen program.
class SwayRequests {
public:
    static constexpr int kReplyTimeoutMs = 200;

    explicit SwayRequests(QString socketPath) : path_(std::move(socketPath)) {}

    // The reply's JSON; none when sway cannot be reached or did not answer in time.
    std::optional<QByteArray> request(std::uint32_t type, const QByteArray& payload = {});

private:
    bool connected();

    QString path_;
    QLocalSocket socket_;
};

// A second connection that subscribes to events and hands each one's type and JSON to `event`.
class SwayEvents : public QObject {
    Q_OBJECT

public:
    SwayEvents(QString socketPath, std::function<void(std::uint32_t, const QByteArray&)> event);
    // Subscribe to `events` (e.g. ["window","workspace"]); false when sway cannot be reached.
    bool subscribe(const QByteArray& eventsJson);
    void stop();

private:
    void readAvailable();

    QString path_;
    std::function<void(std::uint32_t, const QByteArray&)> event_;
    QLocalSocket socket_;
    QByteArray buffer_;
};

} // namespace velmora::wayland
