// The strip's first frame, drawn without the QML engine: it must look like the strip the views draw,
// and give way to the views right after that frame, or at once when the panel opens.
#include "NotchViewFixture.h"

#include "platform/desktop/panel/QuickPanelSurface.h"
#include "platform/desktop/panel/StripPreview.h"
#include "platform/sim/SimServices.h"
#include "platform/x11/panels/X11Panels.h"
#include "platform/x11/panels/X11Stacking.h"

namespace velmora::test {
namespace {

constexpr QSize kStrip(180, 24);

// Pixels of two pictures of the same size whose channels differ by more than `tolerance`.
int differing(const QImage& a, const QImage& b, int tolerance) {
    // The bounds come from `a` alone, so callers must check that the sizes match first. A pixel
    // counts once, however many of its channels differ.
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

// Shows the preview alone in a window of the strip's size and grabs what was rendered, so it goes
// through the same scene graph as the views it is compared with.
QImage previewPicture(Model& model) {
    QQuickWindow window;
    // A window clears to white by default; a transparent one keeps the alpha of the outline's soft
    // edges, which the comparison also checks.
    window.setColor(Qt::transparent);
    window.resize(kStrip);
    auto* preview = new desktop::StripPreview(model, window.contentItem());
    preview->setSize(QSizeF(kStrip));
    window.show();
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function returning
    // a picture cannot do.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return window.grabWindow().convertToFormat(QImage::Format_ARGB32);
}

TEST(StripPreview, LooksLikeTheStripTheViewsDraw) {
    struct Case {
        const char* what;
        qint64 count;
        bool pinned;
    };
    for (const Case& c : {Case{"the toggle shortcut", 0, false}, Case{"a mask count", 3, false},
                          Case{"pinned, two-digit count", 12, true}}) {
        // Defaults and model are new for each case and declared before the view, so they outlive
        // the view that refers to them.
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
        const QImage preview = previewPicture(model);
        ASSERT_EQ(views.size(), preview.size());
        // Antialiased edges may round differently; glyphs, symbol and outline must be where the views put
        // them.
        EXPECT_LE(differing(views, preview, 40), 4) << c.what;
        // Of the 180 x 24 = 4320 pixels, at most 4 may be off by more than 40, which a shifted
        // glyph would exceed, and at most 24 by more than 8.
        EXPECT_LE(differing(views, preview, 8), 24) << c.what;
        // HasFailure covers the whole test so far, so once one case fails the later ones save
        // their pictures too. The counts 0, 3 and 12 keep the file names apart.
        if (HasFailure()) {
            views.save(QStringLiteral("/tmp/strip-views-%1.png").arg(c.count));
            preview.save(QStringLiteral("/tmp/strip-preview-%1.png").arg(c.count));
        }
    }
}

class StripPreviewHosting : public ::testing::Test {
protected:
    // The order of these members matters: each is built from the ones above it, and destruction
    // runs in reverse.
    sim::SimDefaults defaults;
    Model model{defaults};
    x11::X11Stacking stacking;
    x11::X11Panels panels{stacking};
    std::unique_ptr<Panel> panel = panels.makePanel(PanelKind::notch, {870, 1056, 180, 24}, 25);
    desktop::QmlNotchHost host;

    // The cast to a reference throws if the panel is of another kind, so a wrong surface ends the
    // test instead of giving a null pointer.
    QQuickWindow& window() { return *dynamic_cast<desktop::QuickPanelSurface&>(*panel).quickWindow(); }
    // Looks only at direct children of the content item and tells the preview by its type.
    bool previewShown() {
        const auto children = window().contentItem()->childItems();
        return std::any_of(children.begin(), children.end(),
                           [](QQuickItem* i) { return dynamic_cast<desktop::StripPreview*>(i) != nullptr; });
    }
};

// Hosting alone must leave the preview in place and the root null; only ordering the panel to the
// front produces the frame that lets the views load, and that happens later, hence the wait.
TEST_F(StripPreviewHosting, ViewsReplaceThePreviewRightAfterTheFirstFrame) {
    model.setTop(24);
    model.setStripWidth(180);
    host.host(*panel, model);
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(host.root(), nullptr) << "the views wait for the first frame";
    panel->orderFrontRegardless();
    ASSERT_TRUE(NotchView::waitFor([&] { return host.root() != nullptr; }));
    EXPECT_FALSE(previewShown());
    host.release(model);
}

TEST_F(StripPreviewHosting, OpeningThePanelLoadsTheViewsAtOnce) {
    host.host(*panel, model);
    // The panel was never ordered to the front, so no first frame can have loaded the views. The
    // checks follow without a wait: loading has to finish inside this call.
    model.setExpanded(true);
    EXPECT_NE(host.root(), nullptr);
    EXPECT_FALSE(previewShown());
    host.release(model);
}

} // namespace
} // namespace velmora::test
