// The conversion between device pixels and points, and the rounding that keeps a mask over every
// device pixel it must hide. Pure arithmetic: no server is asked.
#include "platform/x11/session/X11Coordinates.h"

#include <gtest/gtest.h>

namespace velmora::x11 {
namespace {

struct Case {
    double ratio;
    QRect primary; // device pixels
    QRect device;  // what the user selected, or the window part a mask is tied to
};

// Ratios the desktops offer (Xft.dpi 96, 120, 144, 192), primaries away from the origin, odd
// places and sizes that points cannot hold exactly, a rectangle on a screen left of the primary.
const Case kCases[] = {
    {1.0, {0, 0, 1920, 1080}, {10, 20, 100, 50}},
    {1.25, {0, 0, 1920, 1080}, {10, 20, 100, 50}},
    {1.25, {0, 0, 1920, 1080}, {7, 3, 101, 49}},
    {1.5, {0, 0, 1920, 1080}, {10, 20, 100, 50}},
    {1.5, {0, 0, 1920, 1080}, {11, 1, 1, 1}},
    {1.5, {960, 0, 960, 1080}, {1001, 333, 97, 61}},
    {1.5, {960, 0, 960, 1080}, {-301, 7, 55, 55}},
    {2.0, {0, 0, 960, 1080}, {13, 27, 101, 51}},
    {2.0, {100, 50, 1920, 1080}, {100, 50, 1920, 1080}},
    {1.75, {0, 0, 1366, 768}, {1, 1, 1364, 766}},
};

TEST(ScreenSpace, AWholeDeviceRectangleComesBackExactlyAtEveryScale) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "ratio " << c.ratio << " rect " << c.device.x() << ',' << c.device.y() << ' '
                     << c.device.width() << 'x' << c.device.height());
        const ScreenSpace space(c.primary, c.ratio);
        // As a drag: corner to corner through points, the way the pointer reports it.
        const Point from = space.toSeam(QPointF(c.device.topLeft()));
        const Point to =
            space.toSeam(QPointF(c.device.x() + c.device.width(), c.device.y() + c.device.height()));
        const Rect dragged{std::min(from.x, to.x), std::min(from.y, to.y), std::abs(to.x - from.x),
                           std::abs(to.y - from.y)};
        EXPECT_EQ(space.covering(dragged), c.device);
        // As a window of the list: top-left space, flipped into screen space by the logic.
        const QRectF listed = space.toTopLeft(c.device);
        const Rect flipped{listed.x(), c.primary.height() / c.ratio - (listed.y() + listed.height()),
                           listed.width(), listed.height()};
        EXPECT_EQ(space.covering(flipped), c.device);
        EXPECT_EQ(space.fromTopLeft(listed), c.device);
    }
}

TEST(ScreenSpace, APartBetweenDevicePixelsIsCoveredOutwardNeverInward) {
    struct Edge {
        QRectF device;
        QRect covered;
    };
    const Edge edges[] = {
        {{10.5, 20.5, 100, 50}, {10, 20, 101, 51}}, // half-way: both pixels it touches
        {{10.01, 0, 9.98, 1}, {10, 0, 10, 1}},      // just inside a pixel's edges
        {{-3.5, -0.2, 2, 0.1}, {-4, -1, 3, 1}},     // left of and above the origin
        {{5, 5, 0, 0}, {5, 5, 1, 1}},               // nothing still takes a pixel
        {{99.9999999, 0, 1, 1}, {100, 0, 1, 1}},    // arithmetic noise is not a touch
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(testing::Message() << e.device.x() << ',' << e.device.y() << ' ' << e.device.width());
        EXPECT_EQ(ScreenSpace::coveringPixels(e.device), e.covered);
    }
    // In points at 1.5: a third of a point left of a whole device pixel takes that pixel too.
    const ScreenSpace space({0, 0, 1920, 1080}, 1.5);
    const QRect covered = space.covering(Rect{10.2, 100, 20.1, 10.1});
    EXPECT_LE(covered.x(), 15);
    EXPECT_GE(covered.x() + covered.width(), 46);
    EXPECT_EQ(covered, QRect(15, 1080 - 166, 31, 16));
}

} // namespace
} // namespace velmora::x11
