#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

namespace velmora::wayland {

// One window (a "view") of sway's tree.
struct SwayView {
    std::int64_t id = 0;       // sway's container id
    QString appId;             // a Wayland window's app_id; empty for an Xwayland one
    std::uint32_t xWindow = 0; // an Xwayland window's X id; 0 for a Wayland one
    qint64 pid = 0;
    QString name;         // the title
    QRect rect;           // in sway's layout coordinates (logical pixels)
    bool visible = false; // on a visible workspace and not hidden behind a tab or stack
};

// The views of a get_tree reply, front to back: fullscreen ones, then floating ones from the top of
// their workspace's stack down, then tiled ones. Empty when the reply is not a tree.
std::vector<SwayView> parseSwayTree(const QByteArray& json);

// Where sway's layout puts a rectangle on the X screen. sway's Xwayland is not scaled: X pixels are
// layout (logical) pixels at every output scale, so this is the identity, kept in this one place.
inline QRect swayToRoot(const QRect& layout) {
    return layout;
}

} // namespace velmora::wayland
