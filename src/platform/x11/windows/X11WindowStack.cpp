#include "platform/x11/windows/X11WindowStack.h"

#include <QVariantMap>
#include <algorithm>

namespace velmora::x11 {

QRect MirroredWindow::frameRect() const {
    return {area.x() - extentLeft, area.y() - extentTop, area.width() + extentLeft + extentRight,
            area.height() + extentTop + extentBottom};
}

QString MirroredWindow::ownerName() const {
    return windowClass.className.isEmpty() ? processName : windowClass.className;
}

bool WindowStack::isOnScreen(const MirroredWindow& w) const {
    if (mode == Mode::unmanaged)
        return w.viewable && !w.overrideRedirect && !w.inputOnly;
    const bool onThisDesktop = w.desktop == currentDesktop || w.desktop == allDesktops || w.sticky;
    return w.viewable && !w.hidden && onThisDesktop;
}

std::vector<WindowEntry> WindowStack::entries(QPoint origin) const {
    std::vector<WindowEntry> result;
    result.reserve(order.size());
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto found = windows.find(*it);
        if (found == windows.end())
            continue;
        const MirroredWindow& w = found->second;
        if (!isOnScreen(w) || isOurs(w))
            continue;
        const QRect frame = w.frameRect();
        result.push_back({
            {WindowKey::layer, w.layer},
            {WindowKey::ownerPID, w.pid},
            {WindowKey::number, static_cast<uint>(w.id)},
            {WindowKey::bounds, QVariantMap{{QStringLiteral("X"), double(frame.x() - origin.x())},
                                            {QStringLiteral("Y"), double(frame.y() - origin.y())},
                                            {QStringLiteral("Width"), double(frame.width())},
                                            {QStringLiteral("Height"), double(frame.height())}}},
            {WindowKey::alpha, w.alpha},
            {WindowKey::ownerName, w.ownerName()},
        });
        if (frame != w.area)
            result.back().insert(WindowKey::contentBounds,
                                 QVariantMap{{QStringLiteral("X"), double(w.area.x() - origin.x())},
                                             {QStringLiteral("Y"), double(w.area.y() - origin.y())},
                                             {QStringLiteral("Width"), double(w.area.width())},
                                             {QStringLiteral("Height"), double(w.area.height())}});
    }
    return result;
}

std::vector<xcb_window_t> WindowStack::windowsOf(std::int32_t pid) const {
    std::vector<xcb_window_t> result;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto found = windows.find(*it);
        if (found != windows.end() && found->second.pid == pid && !isOurs(found->second))
            result.push_back(*it);
    }
    return result;
}

void WindowStack::remove(xcb_window_t window) {
    const auto found = windows.find(window);
    if (found == windows.end())
        return;
    if (found->second.frame != XCB_NONE && found->second.frame != window)
        clientOfFrame.erase(found->second.frame);
    windows.erase(found);
    if (mode == Mode::unmanaged)
        std::erase(order, window);
}

void WindowStack::setFrame(MirroredWindow& w, xcb_window_t frame) {
    if (w.frame != XCB_NONE && w.frame != w.id)
        clientOfFrame.erase(w.frame);
    w.frame = frame;
    if (frame != XCB_NONE && frame != w.id)
        clientOfFrame[frame] = w.id;
}

} // namespace velmora::x11
