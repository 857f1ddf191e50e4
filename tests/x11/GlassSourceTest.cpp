// Reading what lies beneath our glass from a real X server, and refreshing it when that changes.
#include "platform/x11/glass/GlassSource.h"
#include "platform/x11/glass/GlassImage.h"
#include "platform/x11/glass/GlassSurface.h"
#include "platform/x11/panels/X11Stacking.h"
#include "platform/x11/panels/X11WidgetPanel.h"
#include "platform/x11/session/X11Connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include "XSession.h"

#include <functional>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace velmora::x11 {
namespace {

// The event loop runs until the condition holds or the deadline passes.
bool waitFor(const std::function<bool()>& done, int ms = 15000) { return testing::waitUntil(done, ms); }

// Another X client with plain windows filled with one colour each, as a separate program has them.
class OtherClient {
public:
    OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~OtherClient() { xcb_disconnect(c_); }

    std::uint32_t window(QRect rect, QRgb colour, const char* wmClass = nullptr) {
        const std::uint32_t id = xcb_generate_id(c_);
        const std::uint32_t values[] = {colour & 0xffffffu, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, screen_->root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                          std::uint16_t(rect.width()), std::uint16_t(rect.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (wmClass)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                std::uint32_t(std::strlen(wmClass) + 1), wmClass);
        xcb_map_window(c_, id);
        xcb_flush(c_);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); // the map has happened
        return id;
    }
    // Draws the whole window in a new colour, as an application repainting would.
    void repaint(std::uint32_t id, QRgb colour) {
        const std::uint32_t pixel = colour & 0xffffffu;
        xcb_change_window_attributes(c_, id, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(c_, 0, id, 0, 0, 0, 0);
        xcb_flush(c_);
    }
    // A window whose every pixel differs from its neighbours, as text or a photo has them.
    std::uint32_t patterned(QRect rect) {
        QImage picture(rect.size(), QImage::Format_RGB32);
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
        const std::uint32_t pixmap = xcb_generate_id(c_);
        xcb_create_pixmap(c_, screen_->root_depth, pixmap, screen_->root, std::uint16_t(rect.width()),
                          std::uint16_t(rect.height()));
        const std::uint32_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, pixmap, 0, nullptr);
        for (int y = 0; y < rect.height(); ++y)
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(rect.width()), 1, 0,
                          std::int16_t(y), 0, screen_->root_depth, std::uint32_t(rect.width() * 4),
                          picture.constScanLine(y));
        const std::uint32_t id = window(rect, 0);
        xcb_change_window_attributes(c_, id, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(c_, 0, id, 0, 0, 0, 0);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        return id;
    }
    // A window inside `parent`, as a window manager's frame holds its client and its decoration.
    std::uint32_t child(std::uint32_t parent, QRect rect, QRgb colour) {
        const std::uint32_t id = xcb_generate_id(c_);
        const std::uint32_t values[] = {colour & 0xffffffu};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, parent, std::int16_t(rect.x()),
                          std::int16_t(rect.y()), std::uint16_t(rect.width()), std::uint16_t(rect.height()),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c_, id);
        xcb_flush(c_);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        return id;
    }
    void move(std::uint32_t id, QPoint to) {
        const std::uint32_t values[] = {std::uint32_t(to.x()), std::uint32_t(to.y())};
        xcb_configure_window(c_, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(c_);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    void destroy(std::uint32_t id) {
        xcb_destroy_window(c_, id);
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
    xcb_screen_t* screen_;
};

QRgb pixelOf(const QImage& image, QPoint p) { return image.pixel(p) | 0xff000000u; }

QRgb screenPixel(QPoint p) {
    return pixelOf(QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage(), {0, 0});
}

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Our panel's rectangle in the logic's coordinates (origin at the primary screen's bottom left).
Rect seamRect(QRect r) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return {double(r.x()), double(screen.height() - r.y() - r.height()), double(r.width()), double(r.height())};
}

class GlassSourceTest : public ::testing::Test {
protected:
    X11Stacking stacking;
    GlassSource source;
    OtherClient other;
};

TEST_F(GlassSourceTest, ReadsWhatOtherWindowsDrawBeneathOursInStackingOrderOverTheDesktop) {
    other.window({100, 100, 300, 200}, 0xffff0000);
    other.window({300, 100, 200, 200}, 0xff0000ff); // above the red one
    other.window({150, 150, 100, 100}, 0xff00ff00, "velmora\0Velmora"); // another instance's
    X11WidgetPanel solid(stacking, source, PanelKind::mask, seamRect({120, 120, 400, 160}), 102);
    solid.installGlass(true, false, 0);
    solid.orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return solid.isVisible(); }));
    ASSERT_EQ(screenPixel({200, 200}), 0xff000000u) << "our own black panel lies over the windows";

    QRect area;
    const QImage beneath = source.read({50, 50, 500, 300}, &area);
    ASSERT_EQ(area, QRect(50, 50, 500, 300));
    ASSERT_EQ(beneath.size(), area.size());
    EXPECT_EQ(pixelOf(beneath, QPoint(200, 200) - area.topLeft()), 0xffff0000u) << "red window, not our panel";
    EXPECT_EQ(pixelOf(beneath, QPoint(350, 200) - area.topLeft()), 0xff0000ffu) << "the blue window lies on top";
    EXPECT_EQ(pixelOf(beneath, QPoint(60, 60) - area.topLeft()), glass::GlassCapture::kDesktopColour);
}

TEST_F(GlassSourceTest, OneWindowBeneathIsReadInPlaceExactlyAsComposed) {
    other.patterned({200, 200, 400, 300});
    for (const QRect area : {QRect(250, 230, 300, 200), QRect(203, 201, 397, 299)}) {
        QRect read;
        const QImage composed = source.read(area, &read);
        ASSERT_EQ(read, area);
        qsizetype stride = 0;
        const std::uint8_t* pixels = source.readInPlace(area, &stride);
        ASSERT_NE(pixels, nullptr) << "one opaque window covers it all";
        int differing = 0;
        for (int y = 0; y < area.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(pixels + y * stride);
            for (int x = 0; x < area.width(); ++x)
                differing += (row[x] | 0xff000000u) != pixelOf(composed, {x, y});
        }
        EXPECT_EQ(differing, 0) << "at " << area.x() << "," << area.y();
    }
    qsizetype stride = 0;
    EXPECT_EQ(source.readInPlace({150, 200, 200, 100}, &stride), nullptr) << "part of it is the desktop";
    other.window({500, 400, 200, 200}, 0xff00ff00);
    EXPECT_TRUE(waitFor([&] {
        return source.readInPlace({450, 350, 100, 100}, &stride) == nullptr;
    })) << "two windows make it up";
}

TEST_F(GlassSourceTest, AreaOffTheScreenIsCutToTheRoot) {
    QRect area;
    const QImage beneath = source.read({-40, -30, 100, 100}, &area);
    EXPECT_EQ(area, QRect(0, 0, 60, 70));
    EXPECT_EQ(beneath.size(), QSize(60, 70));
}

TEST_F(GlassSourceTest, GlassShowsTheTintedBlurOfWhatLiesBeneathAndFollowsIt) {
    const std::uint32_t red = other.window({600, 400, 500, 300}, 0xffc80000);
    X11WidgetPanel panel(stacking, source, PanelKind::mask, seamRect({700, 450, 300, 200}), 102);
    panel.installGlass(false, true, 0.2);
    panel.orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }));
    auto* widget = panel.widget();
    GlassSurface* surface = widget->glassSurface();
    ASSERT_NE(surface, nullptr);
    // 200 tinted by 0.2 is 160; the panel never reads itself, so it never darkens further.
    ASSERT_TRUE(waitFor([] { return distance(screenPixel({850, 550}), qRgb(160, 0, 0)) <= 3; }))
        << std::hex << screenPixel({850, 550});

    // Once the first reads have settled, nothing changing beneath means nothing is read: no polling.
    int before = surface->refreshes();
    for (int settle = 0; settle < 20; ++settle) {
        QTest::qWait(300);
        if (surface->refreshes() == before)
            break;
        before = surface->refreshes();
    }
    QTest::qWait(600);
    EXPECT_EQ(surface->refreshes(), before) << "nothing changed beneath, nothing was read";

    other.repaint(red, 0xff0000c8);
    EXPECT_TRUE(waitFor([] { return distance(screenPixel({850, 550}), qRgb(0, 0, 160)) <= 3; }))
        << std::hex << screenPixel({850, 550});

    // A window closing beneath the glass is seen too: the desktop shows through.
    other.destroy(red);
    const QRgb desktop = glass::GlassCapture::kDesktopColour;
    const QRgb tinted = qRgb(qRed(desktop) * 8 / 10, qGreen(desktop) * 8 / 10, qBlue(desktop) * 8 / 10);
    EXPECT_TRUE(waitFor([&] { return distance(screenPixel({850, 550}), tinted) <= 3; }));

}

// Glass riding inside another application's window reads that window's other children (its client,
// its decoration), never itself, though the window's own picture holds our panel; what no child
// covers is frost, never read. It follows drawing beneath and is not read again when the window moves.
TEST_F(GlassSourceTest, GlassInsideAWindowReadsItsOtherChildrenNeverItself) {
    const std::uint32_t frame = other.window({200, 150, 500, 400}, 0xff303030);
    other.child(frame, {0, 0, 500, 30}, 0xff0000c8); // a title bar
    const std::uint32_t client = other.child(frame, {5, 30, 490, 365}, 0xffc80000);
    X11WidgetPanel panel(stacking, source, PanelKind::mask, seamRect({300, 250, 300, 200}), 102);
    panel.installGlass(false, false, 0.2);
    panel.orderFrontRegardless();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }));
    // Placed inside the frame as the ties place a tied mask, above the frame's other children.
    stacking.remove(panel.nativeWindow());
    const QRect inside(100, 100, 300, 200);
    xcb_reparent_window(connection(), panel.nativeId(), frame, std::int16_t(inside.x()),
                        std::int16_t(inside.y()));
    xcb_flush(connection());
    panel.widget()->setInside(frame, inside);
    GlassSurface* surface = panel.widget()->glassSurface();
    ASSERT_NE(surface, nullptr);

    // Red 200 under a tint of 0.2 is 160; reading its own picture it would darken on every refresh.
    ASSERT_TRUE(waitFor([] {
        return distance(screenPixel({450, 350}), qRgb(160, 0, 0)) <= 3;
    })) << std::hex
        << screenPixel({450, 350});
    QImage beneath(QSize(500, 400), QImage::Format_RGB32);
    ASSERT_TRUE(source.read({0, 0, 500, 400}, beneath, {0, 0}, frame));
    EXPECT_EQ(pixelOf(beneath, {250, 200}), 0xffc80000u) << "the client beneath our panel, not our panel";
    EXPECT_EQ(pixelOf(beneath, {250, 10}), 0xff0000c8u) << "the title bar";
    EXPECT_EQ(pixelOf(beneath, {2, 200}), glass::GlassCapture::frostAt(200, 400)) << "the frame's own border";
    qsizetype stride = 0;
    const std::uint8_t* pixels = source.readInPlace({100, 100, 300, 200}, &stride, frame);
    ASSERT_NE(pixels, nullptr) << "the client alone lies beneath";
    EXPECT_EQ(*reinterpret_cast<const QRgb*>(pixels + 50 * stride + 50 * 4) | 0xff000000u, 0xffc80000u);

    int before = surface->refreshes();
    for (int settle = 0; settle < 20; ++settle) {
        QTest::qWait(300);
        if (surface->refreshes() == before)
            break;
        before = surface->refreshes();
    }
    other.move(frame, {260, 190});
    EXPECT_TRUE(waitFor([] { return distance(screenPixel({510, 390}), qRgb(160, 0, 0)) <= 3; }));
    QTest::qWait(600);
    EXPECT_EQ(surface->refreshes(), before) << "the window moved with what lies beneath: nothing to read";

    other.repaint(client, 0xff00c800);
    EXPECT_TRUE(waitFor([] {
        return distance(screenPixel({510, 390}), qRgb(0, 160, 0)) <= 3;
    })) << std::hex
        << screenPixel({510, 390});

    // Back on the root before the frame goes: the server would destroy our window with it.
    xcb_reparent_window(connection(), panel.nativeId(), rootWindow(), 300, 250);
    xcb_flush(connection());
    panel.widget()->setInside(0, {300, 250, 300, 200});
    EXPECT_EQ(source.areaOf(frame), QRect()) << "no glass rides there any more";
}

TEST_F(GlassSourceTest, DensityRecoloursTheGlassAtOnce) {
    other.window({100, 600, 400, 300}, 0xffc8c8c8);
    X11WidgetPanel panel(stacking, source, PanelKind::cover, seamRect({150, 650, 300, 200}), 105);
    TintLayer* tint = panel.installGlass(false, false, 0.2);
    ASSERT_NE(tint, nullptr);
    panel.orderFrontRegardless();
    ASSERT_TRUE(waitFor([] { return distance(screenPixel({300, 750}), qRgb(160, 160, 160)) <= 3; }));
    tint->setAlpha(0.8);
    // Painted before control returns; only the trip to the server remains.
    QCoreApplication::processEvents();
    EXPECT_LE(distance(screenPixel({300, 750}), qRgb(40, 40, 40)), 3) << std::hex << screenPixel({300, 750});
    tint->setAlpha(0);
    EXPECT_LE(distance(screenPixel({300, 750}), qRgb(200, 200, 200)), 3);
}

} // namespace
} // namespace velmora::x11
