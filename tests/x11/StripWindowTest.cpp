// The strip's first frame, drawn without Qt Quick: it must look like the strip the views draw, and
// give way to the views (inside the same native window) right after that frame, or at once when the
// panel opens; without the views the strip stays.
#include "NotchViewFixture.h"

#include "platform/desktop/panel/DeferredNotchHost.h"
#include "platform/desktop/panel/StripPainter.h"
#include "platform/desktop/panel/StripSurface.h"
#include "platform/desktop/panel/StripWindow.h"
#include "platform/sim/SimServices.h"
#include "platform/x11/panels/X11Panels.h"
#include "platform/x11/panels/X11Stacking.h"

#include <QPainter>

namespace velmora::test {
namespace {

constexpr QSize kStrip(180, 24);

// Pixels of two pictures of the same size whose channels differ by more than `tolerance`.
int differing(const QImage& a, const QImage& b, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
                ++count;
        }
    return count;
}

// The strip as the notch panel's own window draws it before the views exist.
QImage stripPicture(Model& model) {
    QImage picture(kStrip, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    desktop::StripPainter().paint(painter, QSizeF(kStrip), model);
    painter.end();
    return picture.convertToFormat(QImage::Format_ARGB32);
}

TEST(StripPainter, LooksLikeTheStripTheViewsDraw) {
    struct Case {
        const char* what;
        qint64 count;
        bool pinned;
    };
    for (const Case& c : {Case{"the toggle shortcut", 0, false}, Case{"a mask count", 3, false},
                          Case{"pinned, two-digit count", 12, true}}) {
        sim::SimDefaults defaults;
        Model model{defaults};
        model.setTop(kStrip.height());
        model.setStripWidth(kStrip.width());
        model.setCount(c.count);
        model.setPinned(c.pinned);
        NotchView view(model, kStrip);
        ASSERT_NE(view.root, nullptr) << view.host.lastError().toStdString();
        ASSERT_TRUE(view.exposed);
        view.window.setColor(Qt::transparent);
        const QImage views = view.window.grabWindow().convertToFormat(QImage::Format_ARGB32);
        const QImage preview = stripPicture(model);
        ASSERT_EQ(views.size(), preview.size());
        // Antialiased edges may round differently; glyphs, symbol and outline must be where the views put
        // them.
        EXPECT_LE(differing(views, preview, 40), 4) << c.what;
        EXPECT_LE(differing(views, preview, 8), 24) << c.what;
        if (HasFailure()) {
            views.save(QStringLiteral("/tmp/strip-views-%1.png").arg(c.count));
            preview.save(QStringLiteral("/tmp/strip-preview-%1.png").arg(c.count));
        }
    }
}

class StripHosting : public ::testing::Test {
protected:
    sim::SimDefaults defaults;
    Model model{defaults};
    x11::X11Stacking stacking;
    x11::X11Panels panels{stacking};
    std::unique_ptr<Panel> panel = panels.makePanel(PanelKind::notch, {870, 1056, 180, 24}, 25);
    int loads = 0;
    bool viewsAvailable = true;
    desktop::DeferredNotchHost host{[this]() -> std::unique_ptr<desktop::PanelViews> {
        ++loads;
        if (!viewsAvailable)
            return nullptr;
        return std::make_unique<desktop::QmlNotchHost>();
    }};

    desktop::StripWindow& strip() { return *dynamic_cast<desktop::StripSurface&>(*panel).stripWindow(); }
    void TearDown() override { host.release(model); }
};

TEST_F(StripHosting, ViewsComeInsideTheStripsWindowRightAfterTheFirstFrame) {
    model.setTop(24);
    model.setStripWidth(180);
    host.host(*panel, model);
    EXPECT_EQ(loads, 0) << "Qt Quick waits for the first frame";
    EXPECT_EQ(host.viewsWindow(), nullptr);
    const WId native = strip().winId();
    panel->orderFrontRegardless();
    ASSERT_TRUE(NotchView::waitFor([&] { return host.viewsWindow() != nullptr; }));
    EXPECT_EQ(loads, 1);
    // One native window stays the panel; the views fill it from inside.
    QWindow* views = host.viewsWindow();
    EXPECT_EQ(views->parent(), &strip());
    EXPECT_EQ(strip().winId(), native);
    EXPECT_TRUE(NotchView::waitFor([&] { return views->isExposed(); }));
    EXPECT_EQ(views->geometry(), QRect(QPoint(0, 0), strip().size()));
    // A change of the panel's size reaches the views.
    panel->setFrame({870, 1056, 200, 30});
    EXPECT_TRUE(
        NotchView::waitFor([&] { return views->size() == strip().size() && strip().width() == 200; }));
}

TEST_F(StripHosting, OpeningThePanelLoadsTheViewsAtOnce) {
    host.host(*panel, model);
    model.setExpanded(true);
    EXPECT_EQ(loads, 1);
    EXPECT_NE(host.viewsWindow(), nullptr);
}

TEST_F(StripHosting, WithoutTheViewsTheStripStays) {
    viewsAvailable = false;
    host.host(*panel, model);
    panel->orderFrontRegardless();
    ASSERT_TRUE(NotchView::waitFor([&] { return loads == 1; }));
    model.setExpanded(true);
    EXPECT_EQ(host.measureExpandedHeight(model, 460, 800), 0);
    EXPECT_EQ(loads, 1) << "a missing module is looked for once";
    EXPECT_EQ(host.viewsWindow(), nullptr);
    EXPECT_TRUE(strip().isVisible());
}

} // namespace
} // namespace velmora::test
