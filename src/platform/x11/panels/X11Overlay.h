#pragma once

#include <cstdint>
#include <xcb/xcb.h>

namespace velmora::x11 {

// The Composite extension's overlay window: the server draws it above every child of the root
// window, so a window inside it stays above whatever raises itself, without a race (screen lockers
// use it so). Only while no compositor runs: a compositor paints the whole overlay itself and would
// draw over anything we put there. Taken from the server while in use and handed back after, since
// the mapped overlay hides the desktop and takes its pointer input.
class X11Overlay {
public:
    X11Overlay();

    // Whether a compositing manager holds the screen's _NET_WM_CM_S<n> selection now.
    bool compositorRunning() const { return compositor_; }
    // The overlay window, taken (and mapped by the server) on first call; 0 when the server has
    // no Composite 0.3.
    std::uint32_t acquire();
    // Hand the overlay back; windows still inside it must have left first (the server destroys
    // the overlay, children and all, when its last user lets it go).
    void release();
    // The overlay while we hold it, else 0.
    std::uint32_t window() const { return window_; }
    // Whether `event` says a compositor came or went; compositorRunning() is updated.
    bool compositorChanged(const xcb_generic_event_t* event);

private:
    bool readOwner(xcb_connection_t* c);

    std::uint32_t root_ = 0;
    std::uint32_t selection_ = 0;
    std::uint8_t selectionEvent_ = 0;
    std::uint32_t window_ = 0;
    bool compositor_ = false;
};

} // namespace velmora::x11
