#include "platform/x11/session/X11Connection.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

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

WindowIdRange ownWindowIds() {
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    const xcb_setup_t* setup = xcb_get_setup(c);
    return {setup->resource_id_base, setup->resource_id_mask};
}

} // namespace velmora::x11
