#pragma once

#include "platform/wayland/WaylandWindowList.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

namespace velmora::wayland {

// One window (a "view") of sway's tree.
using SwayView = WaylandView;

// The views of a get_tree reply, front to back: fullscreen ones, then floating ones from the top of
// their workspace's stack down, then tiled ones. Empty when the reply is not a tree.
std::vector<SwayView> parseSwayTree(const QByteArray& json);

// Where sway's layout puts a rectangle on the X screen (sway's Xwayland is not scaled).
inline QRect swayToRoot(const QRect& layout) {
    return layoutToRoot(layout);
}

} // namespace velmora::wayland
