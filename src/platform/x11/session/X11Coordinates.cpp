#include "platform/x11/session/X11Coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace velmora::x11 {

ScreenSpace ScreenSpace::current() {
    // Qt may not announce a change of the primary screen, so it is read afresh every time.
    const QScreen* primary = QGuiApplication::primaryScreen();
    return ScreenSpace(primary ? QRectF(primary->geometry()) : QRectF());
}

QRect toWindowGeometry(const QRectF& r) {
    // Round the edges, not the size, so that adjacent rectangles stay adjacent.
    const int left = static_cast<int>(std::lround(r.x()));
    const int top = static_cast<int>(std::lround(r.y()));
    const int right = static_cast<int>(std::lround(r.x() + r.width()));
    const int bottom = static_cast<int>(std::lround(r.y() + r.height()));
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

} // namespace velmora::x11
