#pragma once

#include "platform/WindowServer.h"

#include <QObject>
#include <QRect>
#include <QRectF>
#include <functional>

namespace velmora::wayland {

class WaylandWindowList;

// The X11 window list with the Wayland windows a compositor lists put in among them, in the
// compositor's order (sway's or KWin's), so masks can be tied to either. A Wayland window's number
// is its compositor id with `kWaylandBit` set: X ids use only the low 29 bits, so the two never meet.
class MergedWindowServer : public QObject, public WindowServer {
    Q_OBJECT

public:
    static constexpr std::uint32_t kWaylandBit = 0x40000000u;

    // `toListSpace` turns a rectangle in X root pixels into the X list's space (the backend's one
    // conversion between device pixels and points), so both kinds of window speak alike.
    MergedWindowServer(WindowServer& x11, WaylandWindowList& wayland,
                       std::function<QRectF(const QRect&)> toListSpace);

    std::optional<std::vector<WindowEntry>> onScreenWindows() const override;
    bool windowExists(std::uint32_t number) const override;
    bool watchChanges(std::function<void()> changed) override;

private:
    void changedSoon();

    WindowServer& x11_;
    WaylandWindowList& wayland_;
    std::function<QRectF(const QRect&)> toListSpace_;
    std::function<void()> changed_;
    bool announcing_ = false;
};

} // namespace velmora::wayland
