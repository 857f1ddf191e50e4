#pragma once

// Decoding of the window properties the window list is made of. Pure functions over the bytes
// the server returned: they never fail, whatever a client wrote into its properties.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>
#include <xcb/xproto.h>

namespace velmora::x11 {

// The atoms the window list reads, interned once per connection.
struct WindowAtoms {
    xcb_atom_t utf8String = XCB_NONE;
    xcb_atom_t netSupportingWmCheck = XCB_NONE;
    xcb_atom_t netClientList = XCB_NONE;
    xcb_atom_t netClientListStacking = XCB_NONE;
    xcb_atom_t netCurrentDesktop = XCB_NONE;
    xcb_atom_t netWmName = XCB_NONE;
    xcb_atom_t netWmPid = XCB_NONE;
    xcb_atom_t netWmDesktop = XCB_NONE;
    xcb_atom_t netWmState = XCB_NONE;
    xcb_atom_t netWmStateHidden = XCB_NONE;
    xcb_atom_t netWmStateAbove = XCB_NONE;
    xcb_atom_t netWmStateBelow = XCB_NONE;
    xcb_atom_t netWmStateSticky = XCB_NONE;
    xcb_atom_t netWmWindowType = XCB_NONE;
    xcb_atom_t typeNormal = XCB_NONE;
    xcb_atom_t typeDialog = XCB_NONE;
    xcb_atom_t typeUtility = XCB_NONE;
    xcb_atom_t typeDesktop = XCB_NONE;
    xcb_atom_t typeDock = XCB_NONE;
    xcb_atom_t typeNotification = XCB_NONE;
    xcb_atom_t netWmWindowOpacity = XCB_NONE;
    xcb_atom_t netFrameExtents = XCB_NONE;

    // Interns every atom with one round trip (all requests sent before the first reply is read).
    static WindowAtoms intern(xcb_connection_t* connection);
};

// Window-server layers: 0 is an ordinary application window; the others follow the stacking
// bands a desktop keeps (desktop at the bottom, panels and notifications on top).
namespace Layer {
inline constexpr int desktop = -2000;
inline constexpr int below = -1;
inline constexpr int normal = 0;
inline constexpr int above = 3;
inline constexpr int other = 8; // toolbars, menus, splash screens, tooltips and other helpers
inline constexpr int dock = 20;
inline constexpr int notification = 23;
} // namespace Layer

// Layer from the window's types (in the client's order of preference) and its above/below state.
int layerFor(std::span<const xcb_atom_t> types, bool above, bool below, const WindowAtoms& atoms);

// A title from _NET_WM_NAME (UTF-8; invalid sequences become U+FFFD) or WM_NAME (Latin-1, or
// UTF-8 when its type says so). Stops at the first NUL a client may have left in the value.
QString decodeTitle(const QByteArray& bytes, xcb_atom_t type, const WindowAtoms& atoms);

// WM_CLASS is "instance\0class\0"; either part may be missing.
struct WindowClass {
    QString instance;
    QString className;
};
WindowClass decodeClass(const QByteArray& bytes);

// The name a process gives itself (/proc/PID/comm), empty when unknown.
QString processName(std::int32_t pid);

// _NET_WM_PID as a process id: 0 when missing or impossible.
std::int32_t decodePid(std::span<const std::uint32_t> values);

// _NET_WM_WINDOW_OPACITY as alpha in [0, 1]; 1 when missing.
double decodeOpacity(std::span<const std::uint32_t> values);

} // namespace velmora::x11
