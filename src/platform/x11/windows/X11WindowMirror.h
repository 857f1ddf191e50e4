#pragma once

#include "platform/WindowServer.h"
#include "platform/x11/session/X11Coordinates.h"

#include <QObject>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::x11 {

// Other applications' windows, served from a mirror of the X server's window stack that X events
// keep current: reading the list costs no request, so the 60 Hz tracking tick never waits on the
// server. The mirror talks to the server over a connection of its own (see the .cpp for why).
class X11WindowMirror : public QObject, public WindowServer {
    Q_OBJECT
public:
    // `space` gives the conversion into points; the entries' bounds are points from the primary
    // screen's top-left corner. `display` nullptr means $DISPLAY.
    explicit X11WindowMirror(std::function<ScreenSpace()> space, const char* display = nullptr,
                             QObject* parent = nullptr);
    ~X11WindowMirror() override;

    std::optional<std::vector<WindowEntry>> onScreenWindows() const override;
    bool windowExists(std::uint32_t number) const override;
    bool watchChanges(std::function<void()> changed) override;

    // What the accessibility service reads, from the mirror as well.
    // The known client windows of `pid` (on screen or not), front to back.
    std::vector<std::uint32_t> windowsOf(std::int32_t pid) const;
    // A window's frame in the primary screen's top-left space, in points; none when the window is
    // unknown.
    std::optional<QRectF> frameOf(std::uint32_t window) const;
    // A window's title; none when the window is unknown or has none.
    std::optional<QString> titleOf(std::uint32_t window) const;

    // Where a listed window's own area (inside its border, without the frame) began in the list last
    // served by onScreenWindows, in root coordinates. It reads nothing new, so it agrees with what
    // that list told its reader. None when the window was not in that list.
    struct Placement {
        QPoint inside;
    };
    std::optional<Placement> placementOf(std::uint32_t window) const;

    // Takes in whatever the server has sent, without waiting. The event loop does this on its own;
    // every read above does it first, so it never serves what the server has already changed.
    void update() const;
    // False when the display could not be opened or the connection broke.
    bool isConnected() const;

private:
    class Engine;
    // Made on the event loop's first turn or at the first read, whichever comes first.
    Engine& engine() const;

    std::function<ScreenSpace()> space_;
    std::string display_;
    mutable std::unique_ptr<Engine> engine_;
};

} // namespace velmora::x11
