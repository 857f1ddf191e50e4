#pragma once

#include "platform/Geometry.h"

#include <cstdint>

namespace velmora {

// The pointer, seen globally (not only over our windows).
class Pointer {
public:
    Pointer() = default;
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;
    virtual ~Pointer() = default;

    // Where the pointer is, in screen space.
    virtual Point location() const = 0;
    // Bit mask of the mouse buttons held down (bit 0 = left); 0 when none.
    virtual std::uint32_t pressedButtons() const = 0;
};

} // namespace velmora
