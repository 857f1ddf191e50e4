// One refresh of frosted glass over a screen full of text: reading what lies beneath from the X
// server, blurring it, and painting it tinted. Needs a display: run under tests/x11/with-xvfb.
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
        painter.end();
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_create_pixmap(c_, screen->root_depth, pixmap, screen->root, std::uint16_t(w), std::uint16_t(h));
        const xcb_gcontext_t gc = xcb_generate_id(c_);
        xcb_create_gc(c_, gc, pixmap, 0, nullptr);
        for (int y = 0; y < h; y += 16) {
            const int rows = std::min(16, h - y);
            xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(w), std::uint16_t(rows), 0,
                          std::int16_t(y), 0, screen->root_depth, std::uint32_t(w * rows * 4), text.constScanLine(y));
        }
        window_ = xcb_generate_id(c_);
        const std::uint32_t values[] = {pixmap, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, std::uint16_t(w), std::uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, window_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~TextDesktop() { xcb_disconnect(c_); }

private:
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
};

void refresh(benchmark::State& state, QRect geometry, bool rounded) {
    static TextDesktop desktop;
    static GlassSource source;
    PanelWidget widget;
    widget.setGeometry(geometry);
    widget.setGlass(PanelWidget::Glass{false, rounded, 0.2}, &source);
    GlassSurface* surface = widget.glassSurface();
    QImage window(geometry.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        surface->refresh();
        QPainter painter(&window);
        surface->paint(painter, QRectF(window.rect()), 0.2, rounded ? 14.0 : 0.0);
    }
    state.counters["px"] = double(geometry.width()) * geometry.height();
}

void frostOnly(benchmark::State& state, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (int y = 14; y < size.height(); y += 14)
        painter.drawText(2, y, QString::number(y).repeated(60));
    painter.end();
    for (auto _ : state)
        benchmark::DoNotOptimize(glass::frost(picture));
}

BENCHMARK_CAPTURE(refresh, mask_700x400, QRect(400, 300, 700, 400), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refresh, cover_1920x1080, QRect(0, 0, 1920, 1080), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frostOnly, mask_796x496, QSize(796, 496))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frostOnly, cover_1920x1080, QSize(1920, 1080))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
