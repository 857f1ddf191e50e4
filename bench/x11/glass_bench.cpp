// One refresh of frosted glass over a screen full of text: reading what lies beneath from the X
// server, blurring it, and painting it tinted; all of it (the glass just shown or moved) and only
// a terminal-sized part that changed (the common case while the glass is up). Needs a display:
// run under tests/x11/with-xvfb. bench/glass_cpu.sh measures the whole program over a live terminal.
#include "platform/x11/glass/GlassImage.h"
#include "platform/x11/glass/GlassSource.h"
#include "platform/x11/glass/GlassSurface.h"
#include "platform/x11/panels/PanelWidget.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

using namespace velmora::x11;

// Another client's full-screen window showing dense text, the worst case for a blur to hide.
class TextDesktop {
public:
    // A connection of its own makes the desktop's window belong to a different X client than the
    // glass, which goes through Qt. Everything is drawn up front, so the window needs no event
    // loop.
    TextDesktop() : c_(xcb_connect(nullptr, nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const int w = screen->width_in_pixels;
        const int h = screen->height_in_pixels;
        QImage text(w, h, QImage::Format_RGB32);
        text.fill(Qt::white);
        QPainter painter(&text);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        for (int y = 14; y < h; y += 14)
            painter.drawText(2, y, QString::number(y).repeated(60));
        // The painter has to let go of the image before its scan lines are read below.
        painter.end();
        // The text goes into a pixmap that becomes the window's background, so the server repaints
        // exposed parts by itself and this client never has to answer an expose event.
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_create_pixmap(c_, screen->root_depth, pixmap, screen->root, std::uint16_t(w), std::uint16_t(h));
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, pixmap, 0, nullptr);
        // Sent in strips because one X request has a size limit: 16 rows of a 1920-pixel screen
        // are 1920 * 16 * 4 = 122,880 bytes, a whole 1080-row image over 8 million. The last strip
        // is cut to what is left, 8 rows for a height of 1080. RGB32 rows are 4 bytes a pixel with
        // no padding between them, so a strip can be read straight from its first scan line.
        for (int y = 0; y < h; y += 16) {
            const int rows = std::min(16, h - y);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(w), std::uint16_t(rows), 0,
                          std::int16_t(y), 0, screen->root_depth, std::uint32_t(w * rows * 4), text.constScanLine(y));
        }
        window_ = xcb_generate_id(c_);
        // The values must follow the order of the mask bits, background pixmap first and
        // override-redirect second. Override-redirect keeps a window manager from moving or
        // framing the window.
        const std::uint32_t values[] = {pixmap, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, std::uint16_t(w), std::uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        // Waiting for any reply flushes the requests and proves that the server has handled all
        // those before it, so the window is mapped when the constructor returns.
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // Closing the connection makes the server free the window, the pixmap and the graphics
    // context.
    ~TextDesktop() { xcb_disconnect(c_); }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

// Both objects are made on the first call, the desktop before the source, and are then shared by
// the benchmarks that need them. That first call must come after main has built the QApplication,
// since the desktop draws with a font.
GlassSource& source() {
    static TextDesktop desktop;
    static GlassSource source;
    return source;
}

// Each round reads and frosts the whole area, then paints it into an image that stands in for the
// window; the widget itself is never shown.
void refresh(benchmark::State& state, QRect geometry, bool rounded) {
    PanelWidget widget;
    widget.setGeometry(geometry);
    // Width alone tells a cover from a mask: 1920 counts as a cover, 700 as a mask.
    const bool cover = geometry.width() >= 1920;
    widget.setGlass(PanelWidget::Glass{false, rounded, 0.2, cover}, &source());
    GlassSurface* surface = widget.glassSurface();
    QImage window(geometry.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        surface->refresh();
        QPainter painter(&window);
        surface->paint(painter, QRectF(window.rect()), 0.2, rounded ? 14.0 : 0.0);
    }
    state.counters["px"] = double(geometry.width()) * geometry.height();
}

// A terminal of 80 x 24 characters (about 500 x 330 pixels) redrawn beneath the glass.
void refreshChanged(benchmark::State& state, QRect geometry, bool rounded) {
    PanelWidget widget;
    widget.setGeometry(geometry);
    const bool cover = geometry.width() >= 1920;
    widget.setGlass(PanelWidget::Glass{false, rounded, 0.2, cover}, &source());
    GlassSurface* surface = widget.glassSurface();
    // One full refresh outside the timing, so that the rounds below only have to renew the changed
    // part of a complete picture.
    surface->refresh();
    // In screen coordinates, as the geometry is: for the mask at (400, 300) the terminal starts at
    // (500, 340).
    const QRect terminal(geometry.x() + 100, geometry.y() + 40, 500, 330);
    QImage window(geometry.size(), QImage::Format_RGB32);
    // A blur carries a change beyond its own edges, so the repainted area is wider than the
    // terminal by this many pixels on each side, more for a cover than for a mask.
    const int reach = cover ? 64 : 40;
    // Moved into the window's own coordinates and then widened. For the mask, (100, 40) with 500 x
    // 330 becomes (60, 0) with 580 x 410, which runs 10 pixels past the bottom of the 400-pixel
    // window.
    const QRectF exposed(terminal.translated(-geometry.topLeft()).adjusted(-reach, -reach, reach, reach));
    for (auto _ : state) {
        // The mark is set anew in every round, before the refresh that is to act on it.
        surface->markChanged(terminal);
        surface->refreshChanged();
        QPainter painter(&window);
        surface->paint(painter, QRectF(window.rect()), 0.2, rounded ? 14.0 : 0.0, exposed);
    }
}

// The blur by itself: the picture is made once in memory, so neither reading from the X server nor
// painting the result is timed.
void frostOnly(benchmark::State& state, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int y = 14; y < size.height(); y += 14)
        painter.drawText(2, y, QString::number(y).repeated(60));
    painter.end();
    const glass::FrostLevel level = size.width() >= 1920 ? glass::kCoverFrost : glass::kMaskFrost;
    for (auto _ : state)
        benchmark::DoNotOptimize(glass::frost(picture, level));
}

BENCHMARK_CAPTURE(refresh, mask_700x400, QRect(400, 300, 700, 400), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refresh, cover_1920x1080, QRect(0, 0, 1920, 1080), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refreshChanged, mask_700x400, QRect(400, 300, 700, 400), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refreshChanged, cover_1920x1080, QRect(0, 0, 1920, 1080), false)->Unit(benchmark::kMillisecond);
// The picture is 96 pixels wider and higher than the 700 x 400 mask above.
BENCHMARK_CAPTURE(frostOnly, mask_796x496, QSize(796, 496))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frostOnly, cover_1920x1080, QSize(1920, 1080))->Unit(benchmark::kMillisecond);

} // namespace

// The QApplication comes first because the widgets and fonts need it; it also takes Qt's own
// options out of argv before the benchmark library parses the rest.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
