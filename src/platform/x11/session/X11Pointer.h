#pragma once

#include "platform/Pointer.h"

namespace velmora::x11 {

// The pointer anywhere on the X screen, and the buttons held down in any window.
class X11Pointer : public Pointer {
public:
    Point location() const override;
    std::uint32_t pressedButtons() const override;
};

} // namespace velmora::x11
