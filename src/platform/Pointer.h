#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <functional>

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
    // False while the pointer is over something this platform cannot see (a Wayland window, seen
    // from Xwayland): location() then holds the last place it was seen, not where it is.
    virtual bool located() const { return true; }
    // Bit mask of the mouse buttons held down (bit 0 = left); 0 when none.
    virtual std::uint32_t pressedButtons() const = 0;

    // Call `moved` once, on the main thread, at the next motion of the pointer anywhere on the screen,
    // then stop watching. Replaces an earlier watch. Watching costs nothing while the pointer is still;
    // a poll that has nothing to do stops and waits for this instead.
    virtual void watchForMotion(std::function<void()> moved) = 0;
    // Forget the watch, if any; its callback is never called.
    virtual void stopWatchingMotion() = 0;
};

} // namespace velmora
