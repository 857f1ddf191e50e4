#pragma once

#include "platform/Geometry.h"
#include "windows/WindowAnchor.h"

#include <QUuid>
#include <optional>
#include <vector>

namespace velmora {

// One mask as the history keeps it: identity, frame in screen space, look and anchor.
struct MaskSpec {
    QUuid id;
    Rect frame;
    bool solid = false;
    std::optional<WindowAnchor> anchor;
    friend bool operator==(const MaskSpec&, const MaskSpec&) = default;
};

// Every mask at one moment, in the order of the controller's list.
using Snapshot = std::vector<MaskSpec>;

} // namespace velmora
