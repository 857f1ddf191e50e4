#pragma once

#include <QString>

namespace velmora {

// The desktop session the program runs in, as far as it changes what the program can do there.
// Found once at start-up; the program runs as an X11 client either way (through Xwayland on a
// Wayland session), and this tells what that client cannot see or reach.
struct SessionTraits {
    // A Wayland session: windows of Wayland programs are invisible to X, so is their content.
    bool wayland = false;
    // The compositor's name as the user knows it ("sway", "KDE", "GNOME"); empty when unknown.
    QString compositor;
    // Wayland windows are listed by the compositor, so masks can be tied to them.
    bool waylandWindowsListed = false;
    // The commands' hot keys are bound through the desktop's shortcut portal, so they fire whichever
    // window has the keyboard.
    bool hotKeysThroughPortal = false;
};

} // namespace velmora
