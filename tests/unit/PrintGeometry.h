#pragma once

#include "platform/Geometry.h"

#include <ostream>

namespace velmora {

// Readable rectangles in test failures.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

} // namespace velmora
