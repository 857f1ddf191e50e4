#include "platform/x11/X11Pointer.h"

#include "platform/x11/X11Coordinates.h"
#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMetaObject>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace velmora::x11 {

namespace {
// Raw events on the root window need X Input 2.1 or later.
constexpr std::uint16_t kXInputMajor = 2;
constexpr std::uint16_t kXInputMinor = 2;

std::uint8_t xinputOpcode(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    if (!ext || !ext->present)
        return 0;
    auto* reply = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, kXInputMajor, kXInputMinor),
                                                   nullptr);
    if (!reply)
        return 0;
    const bool usable = reply->major_version > 2 || (reply->major_version == 2 && reply->minor_version >= 1);
    std::free(reply);
    return usable ? ext->major_opcode : 0;
}
} // namespace

X11Pointer::X11Pointer() {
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
    // Master devices only: Qt keeps its own selection for all devices on the root window, and a
    // selection replaces the earlier one of the same client, window and device.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION) : 0u};
    xcb_input_xi_select_events(c, rootWindow(), 1, &mask.head);
    xcb_flush(c);
    selected_ = on;
}

bool X11Pointer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!selected_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC || event->extension != xinputOpcode_ ||
        event->event_type != XCB_INPUT_RAW_MOTION)
        return false;
    // One event is enough: stop listening before the next ones arrive, then tell the watcher on a
    // later turn of the loop, outside Qt's event dispatch.
    auto announce = std::move(watch_);
    stopWatchingMotion();
    if (announce)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(announce), Qt::QueuedConnection);
    return true;
}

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
