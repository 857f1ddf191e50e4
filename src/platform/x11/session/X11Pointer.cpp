#include "platform/x11/session/X11Pointer.h"

#include "platform/x11/session/X11Coordinates.h"
#include "platform/x11/session/X11Connection.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMetaObject>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace velmora::x11 {

namespace {
// What Qt selects on the root window for all devices; a selection of ours for all devices replaces
// it, so ours carries these along. (Raw events are sent for all devices, not per master.)
constexpr std::uint32_t kQtRootEvents = XCB_INPUT_XI_EVENT_MASK_HIERARCHY | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED |
                                        XCB_INPUT_XI_EVENT_MASK_PROPERTY;

std::uint8_t xinputOpcode(xcb_connection_t* c) {
    // Qt has already negotiated X Input 2 on this connection, which raw events on the root need.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    return ext && ext->present ? ext->major_opcode : 0;
}
} // namespace

X11Pointer::X11Pointer(bool rootless) : rootless_(rootless) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    xinputOpcode_ = xinputOpcode(c);
}

X11Pointer::~X11Pointer() {
    stopWatchingMotion();
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11Pointer::watchForMotion(std::function<void()> moved) {
    watch_ = std::move(moved);
    if (!xinputOpcode_) {
        // No way to hear of motion: report it at once, so the watcher polls as it would without us.
        auto announce = std::move(watch_);
        watch_ = nullptr;
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(announce), Qt::QueuedConnection);
        return;
    }
    if (!filterInstalled_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
    selectRawMotion(true);
}

void X11Pointer::stopWatchingMotion() {
    watch_ = nullptr;
    selectRawMotion(false);
}

void X11Pointer::selectRawMotion(bool on) {
    if (selected_ == on || !xinputOpcode_)
        return;
    xcb_connection_t* c = connection();
    if (!c)
        return;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL, 1}, kQtRootEvents | (on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u)};
    xcb_input_xi_select_events(c, rootWindow(), 1, &mask.head);
    xcb_flush(c);
    selected_ = on;
}

bool X11Pointer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!selected_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC || event->extension != xinputOpcode_)
        return false;
    // A warp (XWarpPointer) moves the pointer without raw motion; one onto a window of ours still
    // reaches us as Qt's own enter and motion events on that window. Xwayland sends no raw motion
    // while the pointer is over a Wayland window: leaving one of ours for it is the news there.
    const bool ours = event->event_type == XCB_INPUT_ENTER || event->event_type == XCB_INPUT_MOTION ||
                      event->event_type == XCB_INPUT_LEAVE;
    if (event->event_type != XCB_INPUT_RAW_MOTION && !ours)
        return false;
    // One event is enough: stop listening before the next ones arrive, then tell the watcher on a
    // later turn of the loop, outside Qt's event dispatch.
    auto announce = std::move(watch_);
    stopWatchingMotion();
    if (announce)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(announce), Qt::QueuedConnection);
    return !ours; // Qt handles its own windows' events as usual
}

Point X11Pointer::location() const {
    // Asked of the server in device pixels: Qt's position is already rounded to its own units.
    const auto reply = query_.ask();
    if (!reply)
        return ScreenSpace::current().toSeam(ScreenSpace::deviceFromQt(QPointF(QCursor::pos())));
    return ScreenSpace::current().toSeam(QPointF(reply->root_x, reply->root_y));
}

bool X11Pointer::located() const {
    if (!rootless_)
        return true;
    // Xwayland keeps the position it last saw over one of its windows, and puts the pointer on the
    // bare root while it is over a Wayland window or the compositor's desktop: a rootless root is
    // never seen, so a pointer over no child of it is somewhere X cannot tell.
    const auto reply = query_.ask();
    return !reply || reply->child != XCB_NONE;
}

std::uint32_t X11Pointer::pressedButtons() const {
    // Qt only knows the buttons over its own windows; the server knows them everywhere.
    const auto reply = query_.ask();
    if (!reply)
        return 0;
    const std::uint16_t mask = reply->mask;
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
