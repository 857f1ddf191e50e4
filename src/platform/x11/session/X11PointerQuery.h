#pragma once

#include <cstdint>
#include <memory>
#include <xcb/xproto.h>

struct xcb_connection_t;

namespace velmora::x11 {

// Asks the server where the pointer is, on a connection of its own. On Qt's connection a reply
// wakes Qt's reader thread, which then wakes the thread that asked; while the hover tick runs
// (14 times a second) that is twice the wake-ups of a connection only the asking thread reads.
// Opened at the first question; Qt's connection answers when this one cannot be had.
class X11PointerQuery {
public:
    X11PointerQuery() = default;
    ~X11PointerQuery();
    X11PointerQuery(const X11PointerQuery&) = delete;
    X11PointerQuery& operator=(const X11PointerQuery&) = delete;

    // The server's answer (pointer on the root, child under it, buttons); none when no connection
    // answers.
    std::unique_ptr<xcb_query_pointer_reply_t, void (*)(void*)> ask();

private:
    xcb_connection_t* own_ = nullptr;
    xcb_window_t ownRoot_ = 0;
    bool unavailable_ = false;
};

} // namespace velmora::x11
