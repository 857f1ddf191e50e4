#include "platform/x11/session/X11Pointer.h"

#include "platform/x11/session/X11Coordinates.h"
#include "platform/x11/session/X11Connection.h"

#include <QCursor>
#include <cstdlib>
#include <xcb/xcb.h>

namespace velmora::x11 {

Point X11Pointer::location() const { return ScreenSpace::current().toSeam(QPointF(QCursor::pos())); }

std::uint32_t X11Pointer::pressedButtons() const {
    // Qt only knows the buttons over its own windows; the server knows them everywhere.
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow()), nullptr);
    if (!reply)
        return 0;
    const std::uint16_t mask = reply->mask;
    std::free(reply);
    std::uint32_t buttons = 0;
    if (mask & XCB_BUTTON_MASK_1)
        buttons |= 1u << 0; // left
    if (mask & XCB_BUTTON_MASK_3)
        buttons |= 1u << 1; // right
    if (mask & XCB_BUTTON_MASK_2)
        buttons |= 1u << 2; // middle
    return buttons;
}

} // namespace velmora::x11
