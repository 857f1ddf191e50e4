#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace velmora::x11 {

// Qt's own connection to the X server, or none when Qt does not run on xcb.
xcb_connection_t* connection();
// The root window of Qt's screen.
std::uint32_t rootWindow();

// The atom of `name`, made if the server has none yet; 0 when the server does not answer.
std::uint32_t internAtom(xcb_connection_t* c, const std::string& name);
// The selection a compositor owns while it composites the screen of `root` (_NET_WM_CM_S<n>).
std::uint32_t compositorSelection(xcb_connection_t* c, std::uint32_t root);

// Asks for XFixes' notices when `selection` changes hands; returns the event type they arrive as, or
// 0 when the server has no XFixes (then a change of owner cannot be seen).
std::uint8_t watchSelectionOwner(xcb_connection_t* c, std::uint32_t root, std::uint32_t selection);

// Adds `events` to what this connection selects on `window`. One client has one event mask per
// window: on the root, Qt and several parts of the backend share it, so each adds and none replaces.
void addEventMask(xcb_connection_t* c, std::uint32_t window, std::uint32_t events);

// The ids of windows one client made: the X server hands each connection a range of ids that only
// it can create windows with. Velmora's windows are known by these, never by properties such as
// _NET_WM_PID or WM_CLASS, which any client can set on its own windows to pass for ours.
struct WindowIdRange {
    std::uint32_t base = 0;
    std::uint32_t mask = 0;
    bool contains(std::uint32_t window) const { return mask != 0 && (window & ~mask) == base; }
};
// The range of Qt's connection, which makes every window Velmora shows; empty without one.
WindowIdRange ownWindowIds();

} // namespace velmora::x11
