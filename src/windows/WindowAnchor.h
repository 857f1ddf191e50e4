#pragma once

#include "platform/Geometry.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace velmora {

struct Info;

// How a mask is tied to another application's window: which window, which edges of the window's
// own area (Info::content) the mask keeps its distance to, those distances (positive towards the
// inside), and the window's normalised
// title when the tie was made (none when tabs are not followed or no title could be read).
struct WindowAnchor {
    std::uint32_t windowID = 0;
    std::int32_t pid = 0;
    QString appName;
    bool pinRight = false;
    bool pinBottom = false;
    double dx = 0;
    double dy = 0;
    std::optional<QString> title;
    friend bool operator==(const WindowAnchor&, const WindowAnchor&) = default;
};

// The anchor that keeps `mask` at its distance to the nearer edges of `info`'s window.
WindowAnchor makeAnchor(const Info& info, const Rect& mask, std::optional<QString> title);

} // namespace velmora
