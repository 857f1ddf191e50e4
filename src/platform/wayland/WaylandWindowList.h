#pragma once

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::wayland {

// One window as a Wayland compositor lists it, Wayland-native or Xwayland.
struct WaylandView {
    std::int64_t id = 0;       // the compositor's id for it, below 2^30
    QString appId;             // a Wayland window's app id (or class); empty for an Xwayland one
    std::uint32_t xWindow = 0; // an Xwayland window's X id; 0 for a Wayland one
    qint64 pid = 0;
    QString name;         // the title
    QRect rect;           // in the compositor's layout coordinates (logical pixels)
    bool visible = false; // on a shown workspace or desktop, not minimised, not hidden behind a tab
};

// A compositor's windows, front to back, with news of their changes.
class WaylandWindowList {
public:
    WaylandWindowList() = default;
    WaylandWindowList(const WaylandWindowList&) = delete;
    WaylandWindowList& operator=(const WaylandWindowList&) = delete;
    virtual ~WaylandWindowList() = default;

    // The views, front to back.
    virtual const std::vector<WaylandView>& views() = 0;
    // Whether the view of `id` still exists anywhere (also minimised or on a hidden desktop).
    virtual bool exists(std::int64_t id) = 0;
    // Call `changed` after any change of the views; an empty function stops watching.
    virtual void watch(std::function<void()> changed) = 0;
};

// Where a compositor's layout puts a rectangle on the X screen. sway's and KWin's Xwayland are not
// scaled by default: X pixels are layout (logical) pixels at every output scale, so this is the
// identity, kept in this one place.
inline QRect layoutToRoot(const QRect& layout) {
    return layout;
}

} // namespace velmora::wayland
