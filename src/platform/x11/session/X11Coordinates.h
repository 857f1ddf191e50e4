#pragma once

#include "platform/Geometry.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

class QScreen;

namespace velmora::x11 {

// The one conversion between what the X server speaks and what the logic speaks. X speaks device
// pixels: origin at the top-left of the root window, y down. The logic speaks points: origin at
// the primary screen's bottom-left corner, y up, one point being `ratio` device pixels (Qt's
// device pixel ratio of the primary screen, from Xft.dpi or Qt's scale settings). Every service
// of the backend converts here and nowhere else: screens, pointer, window list, accessibility,
// panels (top-level and riding inside another window), glass and the views' mouse input.
class ScreenSpace {
public:
    // `primary` is the primary screen's rectangle in device pixels.
    ScreenSpace(const QRect& primary, double ratio) : primary_(primary), ratio_(ratio > 0 ? ratio : 1.0) {}
    // The space of the current primary screen (all zero when there is none).
    static ScreenSpace current();

    double ratio() const { return ratio_; }
    friend bool operator==(const ScreenSpace&, const ScreenSpace&) = default;

    // Device pixels (root coordinates) to points and back. fromSeam gives the exact, fractional
    // place; covering() turns it into the window a mask needs.
    Rect toSeam(const QRectF& device) const {
        return {(device.x() - primary_.x()) / ratio_, (bottom() - (device.y() + device.height())) / ratio_,
                device.width() / ratio_, device.height() / ratio_};
    }
    QRectF fromSeam(const Rect& r) const {
        return {primary_.x() + r.x * ratio_, bottom() - (r.y + r.height) * ratio_, r.width * ratio_,
                r.height * ratio_};
    }
    Point toSeam(const QPointF& device) const {
        return {(device.x() - primary_.x()) / ratio_, (bottom() - device.y()) / ratio_};
    }
    QPointF fromSeam(Point p) const { return {primary_.x() + p.x * ratio_, bottom() - p.y * ratio_}; }

    // The window list's space: points with the origin at the primary screen's top-left, y down.
    QRectF toTopLeft(const QRect& device) const {
        return {(device.x() - primary_.x()) / ratio_, (device.y() - primary_.y()) / ratio_,
                device.width() / ratio_, device.height() / ratio_};
    }
    // Back to the whole device pixels a rectangle of the list came from.
    QRect fromTopLeft(const QRectF& points) const;

    // The whole device pixels a window for `r` takes: every pixel `r` touches, so that what a mask
    // hides never shows along its edges.
    QRect covering(const Rect& r) const { return coveringPixels(fromSeam(r)); }

    // Every whole device pixel that `device` touches, at least one: the edges move outward, never
    // inward. A rounding error of the conversions (66.666…×1.5 = 100.0000001) is not a touch.
    static QRect coveringPixels(const QRectF& device);

    // Qt's own coordinates (device-independent pixels, each screen scaled about its top-left
    // corner) to device pixels: a screen's rectangles (its geometry or available geometry), and a
    // global position.
    static QRectF deviceFromQt(const QScreen& screen, const QRectF& qt);
    static QPointF deviceFromQt(const QPointF& qt);
    // The screen showing device pixel `device`; the primary when none does.
    static QScreen* screenAtDevice(const QPointF& device);

private:
    double bottom() const { return double(primary_.y()) + primary_.height(); }

    QRect primary_;
    double ratio_;
};

} // namespace velmora::x11
