/*
 * Registers itself with the application on construction and unregisters on destruction, so the
 * application object must already exist for the filter to work. The root is read once, at
 * construction, and each native event is compared with it; returning true ends that event's
 * delivery.
 */
#include "platform/x11/session/X11RootChildNoise.h"

#include "platform/x11/session/X11Connection.h"

#include <QCoreApplication>
#include <xcb/xcb.h>

namespace velmora::x11 {

X11RootChildNoise::X11RootChildNoise() {
    root_ = rootWindow();
    if (root_ && QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11RootChildNoise::~X11RootChildNoise() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11RootChildNoise::isChildConfigure(const void* message, std::uint32_t root) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
        return false;
    // A notice selected on the child itself carries the child in `event`, not the root, and so
    // passes through.
    const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
    // The root's own change (window == root) still reaches Qt: its screens may have changed.
    return configure->event == root && configure->window != root;
}

bool X11RootChildNoise::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    return eventType == "xcb_generic_event_t" && isChildConfigure(message, root_);
}

} // namespace velmora::x11
