#include "platform/x11/session/X11Coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace velmora::x11 {

namespace {

// Far below a pixel, far above what double arithmetic on screen coordinates loses.
constexpr double kSlack = 1e-6;

} // namespace

ScreenSpace ScreenSpace::current() {
    // Qt may not announce a change of the primary screen, so it is read afresh every time.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return ScreenSpace(QRect(), 1.0);
    return ScreenSpace(deviceFromQt(*primary, QRectF(primary->geometry())).toRect(),
                       primary->devicePixelRatio());
}

QRect ScreenSpace::fromTopLeft(const QRectF& points) const {
    const auto whole = [](double v) { return static_cast<int>(std::lround(v)); };
    return {whole(primary_.x() + points.x() * ratio_), whole(primary_.y() + points.y() * ratio_),
            whole(points.width() * ratio_), whole(points.height() * ratio_)};
}

QRect ScreenSpace::coveringPixels(const QRectF& device) {
    const int left = static_cast<int>(std::floor(device.left() + kSlack));
    const int top = static_cast<int>(std::floor(device.top() + kSlack));
    const int right = static_cast<int>(std::ceil(device.left() + device.width() - kSlack));
    const int bottom = static_cast<int>(std::ceil(device.top() + device.height() - kSlack));
    return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
}

QRectF ScreenSpace::deviceFromQt(const QScreen& screen, const QRectF& qt) {
    // Qt keeps each screen's top-left corner where the device has it and scales the rest about
    // it. Qt rounds a screen's size to whole units of its own; the device size is that times the
    // ratio, rounded back.
    const double ratio = screen.devicePixelRatio();
    const QPointF origin = screen.geometry().topLeft();
    const QPointF topLeft = origin + (qt.topLeft() - origin) * ratio;
    return {topLeft, QSizeF(std::round(qt.width() * ratio), std::round(qt.height() * ratio))};
}

QPointF ScreenSpace::deviceFromQt(const QPointF& qt) {
    const QScreen* screen = QGuiApplication::screenAt(qt.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return qt;
    const QPointF origin = screen->geometry().topLeft();
    return origin + (qt - origin) * screen->devicePixelRatio();
}

QScreen* ScreenSpace::screenAtDevice(const QPointF& device) {
    for (QScreen* s : QGuiApplication::screens())
        if (deviceFromQt(*s, QRectF(s->geometry())).contains(device))
            return s;
    return QGuiApplication::primaryScreen();
}

} // namespace velmora::x11
