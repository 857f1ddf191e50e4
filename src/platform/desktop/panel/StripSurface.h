#pragma once

namespace velmora::desktop {

class StripWindow;

// A panel whose window is a StripWindow: the notch panel. The panel owns the window.
class StripSurface {
public:
    StripSurface() = default;
    StripSurface(const StripSurface&) = delete;
    StripSurface& operator=(const StripSurface&) = delete;
    virtual ~StripSurface() = default;

    virtual StripWindow* stripWindow() = 0;
};

} // namespace velmora::desktop
