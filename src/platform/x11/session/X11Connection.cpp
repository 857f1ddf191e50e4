/*
 * Borrows Qt's connection to the X server and wraps the small requests made over it. Nothing is
 * cached here: connection() looks the handle up on every call, and rootWindow() and ownWindowIds()
 * turn a missing one into 0 or an empty range. The other functions take the connection as an
 * argument and do not check it, so a caller must have tested it for null first.
 */
#include "platform/x11/session/X11Connection.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace velmora::x11 {

xcb_connection_t* connection() {
    auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return native ? native->connection() : nullptr;
}

std::uint32_t rootWindow() {
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

std::uint32_t internAtom(xcb_connection_t* c, const std::string& name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
    if (!reply)
        return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::uint32_t compositorSelection(xcb_connection_t* c, std::uint32_t root) {
    int number = 0;
    // The place of `root` in the server's list of screens is the number in the name: the second
    // screen's root gives _NET_WM_CM_S1.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++number)
        if (it.data->root == root)
            break;
    return internAtom(c, "_NET_WM_CM_S" + std::to_string(number));
}

void addEventMask(xcb_connection_t* c, std::uint32_t window, std::uint32_t events) {
    if (auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr)) {
        // The request below replaces this client's whole mask on the window, so the bits already
        // selected are merged in first.
        events |= attrs->your_event_mask;
        std::free(attrs);
    }
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
}

std::uint8_t watchSelectionOwner(xcb_connection_t* c, std::uint32_t root, std::uint32_t selection) {
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!fixes || !fixes->present)
        return 0;
    // XFixes expects a client to announce its version before its other requests; the reply itself
    // is not used.
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    xcb_xfixes_select_selection_input(c, root, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // The server assigns each extension's event numbers at run time, so the type is an offset from
    // first_event.
    return std::uint8_t(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

WindowIdRange ownWindowIds() {
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    const xcb_setup_t* setup = xcb_get_setup(c);
    // With base 0x400000 and mask 0x1fffff, for example, the range runs from 0x400000 to 0x5fffff.
    return {setup->resource_id_base, setup->resource_id_mask};
}

} // namespace velmora::x11
