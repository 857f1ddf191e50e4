/*
 * Tracks whether a compositor owns the screen's selection and lends out the Composite overlay
 * window on request. The constructor reads the owner once; after that, events passed to
 * compositorChanged() keep the answer current. acquire() does not check for a compositor, so
 * callers ask compositorRunning() first.
 */
#include "platform/x11/panels/X11Overlay.h"

#include "platform/x11/session/X11Connection.h"

#include <cstdlib>
#include <string>
#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace velmora::x11 {

X11Overlay::X11Overlay() {
    xcb_connection_t* c = connection();
    root_ = rootWindow();
    if (!c || !root_)
        return;
    selection_ = compositorSelection(c, root_);
    if (!selection_)
        return;
    // Told when a compositor takes or leaves the screen, to move what is inside the overlay out
    // before the compositor paints over it.
    selectionEvent_ = watchSelectionOwner(c, root_, selection_);
    // Read after the watch is set, so a change in between still arrives as an event.
    readOwner(c);
}

bool X11Overlay::readOwner(xcb_connection_t* c) {
    const bool before = compositor_;
    if (auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr)) {
        compositor_ = owner->owner != XCB_NONE;
        std::free(owner);
    }
    // A failed reply leaves the old state and so counts as no change.
    return compositor_ != before;
}

std::uint32_t X11Overlay::acquire() {
    // Repeated calls take the overlay once, so one release() balances them.
    if (window_)
        return window_;
    xcb_connection_t* c = connection();
    if (!c || !root_)
        return 0;
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (!composite || !composite->present)
        return 0;
    auto* version = xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr);
    // 0.2 fails, 0.3 and 0.4 pass, and 1.0 passes on its major number alone.
    const bool overlay = version && (version->major_version > 0 || version->minor_version >= 3);
    std::free(version);
    if (!overlay)
        return 0;
    if (auto* reply =
            xcb_composite_get_overlay_window_reply(c, xcb_composite_get_overlay_window(c, root_), nullptr)) {
        window_ = reply->overlay_win;
        std::free(reply);
    }
    return window_;
}

void X11Overlay::release() {
    if (!window_)
        return;
    window_ = 0;
    if (xcb_connection_t* c = connection()) {
        xcb_composite_release_overlay_window(c, root_);
        xcb_flush(c);
    }
}

bool X11Overlay::compositorChanged(const xcb_generic_event_t* event) {
    // Zero means no watch; XCB errors also have type 0, so it is tested first. The mask drops the
    // sent-event bit.
    if (!selectionEvent_ || (event->response_type & 0x7f) != selectionEvent_)
        return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_)
        return false;
    xcb_connection_t* c = connection();
    // The owner is asked afresh, so one compositor replacing another returns false.
    return c && readOwner(c);
}

} // namespace velmora::x11
