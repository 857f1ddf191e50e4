/*
 * Answers each pointer question with one blocking round trip, opening a private connection on the
 * first ask() and closing it in the destructor. The outcome of that first attempt is kept: own_ is
 * reused after a success, and unavailable_ prevents another attempt after a failure.
 */
#include "platform/x11/session/X11PointerQuery.h"

#include "platform/x11/session/X11Connection.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace velmora::x11 {

X11PointerQuery::~X11PointerQuery() {
    if (own_)
        xcb_disconnect(own_);
}

std::unique_ptr<xcb_query_pointer_reply_t, void (*)(void*)> X11PointerQuery::ask() {
    if (!own_ && !unavailable_) {
        // The display Qt opened: both follow $DISPLAY, as the window mirror's connection does.
        int screen = 0;
        // xcb_connect returns an object even when it fails, so the error is tested before the
        // setup is read, and a failed connection is still disconnected below.
        own_ = xcb_connect(nullptr, &screen);
        xcb_screen_iterator_t it = xcb_connection_has_error(own_)
                                       ? xcb_screen_iterator_t{}
                                       : xcb_setup_roots_iterator(xcb_get_setup(own_));
        for (; it.rem > 0 && screen > 0; --screen)
            xcb_screen_next(&it);
        if (it.rem > 0 && it.data->root == rootWindow()) {
            ownRoot_ = it.data->root;
        } else {
            // Not the screen Qt shows on: Qt's connection answers.
            xcb_disconnect(own_);
            own_ = nullptr;
            unavailable_ = true;
        }
    }
    // If the private connection breaks later, Qt's takes over, and the root is picked to match
    // whichever connection is asked.
    xcb_connection_t* c = own_ && !xcb_connection_has_error(own_) ? own_ : connection();
    const xcb_window_t root = c == own_ ? ownRoot_ : rootWindow();
    xcb_query_pointer_reply_t* reply =
        c ? xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr) : nullptr;
    return {reply, std::free};
}

} // namespace velmora::x11
