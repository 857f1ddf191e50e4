#pragma once

#include "platform/Geometry.h"

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// One display, in screen space.
struct Screen {
    Rect frame;                                 // the whole display
    Rect visibleFrame;                          // without the menu bar and docks
    double safeAreaTopInset = 0;                // height of a camera housing, 0 without one
    std::optional<Rect> auxiliaryTopLeftArea;   // usable top strip left of a camera housing
    std::optional<Rect> auxiliaryTopRightArea;  // usable top strip right of a camera housing
    friend bool operator==(const Screen&, const Screen&) = default;
};

// The displays and their changes.
class Screens {
public:
    Screens() = default;
    Screens(const Screens&) = delete;
    Screens& operator=(const Screens&) = delete;
    virtual ~Screens() = default;

    // The displays, the primary first; empty when none is attached.
    virtual std::vector<Screen> screens() const = 0;
    // The whole desktop a full-screen capture records: it holds every screen and may reach beyond
    // them (displays of different sizes, or a display showing only part of the desktop); null when
    // there is no screen.
    virtual Rect desktopFrame() const = 0;
    // Call `changed` once after any change of the displays (coalesced per event-loop turn).
    virtual void onScreensChanged(std::function<void()> changed) = 0;
};

} // namespace velmora
