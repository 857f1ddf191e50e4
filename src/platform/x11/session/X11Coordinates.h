#pragma once

#include "platform/Geometry.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace velmora::x11 {

// Converts between Qt's global coordinates (logical pixels, origin top-left of the X screen,
// y down) and the logic's screen space (points, origin at the primary screen's bottom-left
// corner, y up). Points are Qt's logical pixels, so each screen's device pixel ratio is already
// applied by Qt; only the origin and the direction of y change here.
class ScreenSpace {
public:
    // `primary` is the primary screen's geometry in Qt's global coordinates.
    explicit ScreenSpace(const QRectF& primary) : primary_(primary) {}
    // The space of the current primary screen (all zero when there is none).
    static ScreenSpace current();

    Rect toSeam(const QRectF& r) const {
        return {r.x() - primary_.x(), primary_.bottom() - (r.y() + r.height()), r.width(), r.height()};
    }
    QRectF fromSeam(const Rect& r) const {
        return {r.x + primary_.x(), primary_.bottom() - (r.y + r.height), r.width, r.height};
    }
    Point toSeam(const QPointF& p) const { return {p.x() - primary_.x(), primary_.bottom() - p.y()}; }
    QPointF fromSeam(Point p) const { return {p.x + primary_.x(), primary_.bottom() - p.y}; }

private:
    // QRectF's bottom() is y + height, the edge just below the last row.
    QRectF primary_;
};

// A window frame in whole device-independent pixels: X windows cannot sit between pixels.
QRect toWindowGeometry(const QRectF& r);

} // namespace velmora::x11
