#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// Keys of one window-server entry. Any key may be absent or hold a value of the wrong type.
namespace WindowKey {
inline const QString layer = QStringLiteral("kCGWindowLayer");         // integer; 0 = ordinary window
inline const QString ownerPID = QStringLiteral("kCGWindowOwnerPID");   // 32-bit integer
inline const QString number = QStringLiteral("kCGWindowNumber");       // unsigned 32-bit integer
inline const QString bounds = QStringLiteral("kCGWindowBounds");       // map X, Y, Width, Height (top-left space)
inline const QString alpha = QStringLiteral("kCGWindowAlpha");         // double
inline const QString ownerName = QStringLiteral("kCGWindowOwnerName"); // string
// The window's own area inside its bounds, where a window manager draws a frame around it: map X, Y,
// Width, Height like bounds. Absent when the bounds are the window's own area.
inline const QString contentBounds = QStringLiteral("contentBounds");
} // namespace WindowKey

// One entry of the window list, as loosely typed as the window server gives it.
using WindowEntry = QVariantMap;

// Other applications' windows.
class WindowServer {
public:
    WindowServer() = default;
    WindowServer(const WindowServer&) = delete;
    WindowServer& operator=(const WindowServer&) = delete;
    virtual ~WindowServer() = default;

    // The ordinary on-screen windows, front to back (minimised, hidden and other-desktop windows
    // are absent); none when the list cannot be read.
    virtual std::optional<std::vector<WindowEntry>> onScreenWindows() const = 0;
    // Whether the window of `number` still exists anywhere (also off screen); false when unknown.
    virtual bool windowExists(std::uint32_t number) const = 0;
    // Calls `changed` once after each turn of the event loop in which the windows may have changed
    // (moved, resized, restacked, shown, hidden, retitled, destroyed); an empty function stops the
    // calls. False when this window server cannot tell: then the caller has to look again on a timer.
    virtual bool watchChanges(std::function<void()> changed) = 0;
};

} // namespace velmora
