// Renders the strip, the open main page and the settings page at their real sizes, for people to
// look at: set VELMORA_SCREENSHOTS to a folder. Each picture sits on grey so the corners show.
#include "NotchViewFixture.h"

#include "platform/sim/SimServices.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace velmora::test {
namespace {

TEST(NotchScreenshots, StripMainAndSettings) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VELMORA_SCREENSHOTS to a folder to render the panel";
    QDir().mkpath(folder);

    sim::SimDefaults defaults;
    Model model{defaults};
    // A 1920 x 1080 screen without a camera housing or a menu bar.
    model.setTop(24);
    model.setStripWidth(180);
    model.setPanelWidth(460);

    struct Shot {
        const char* name;
        bool expanded;
        Page page;
    };
    for (const Shot& shot : {Shot{"strip", false, Page::main}, Shot{"main", true, Page::main},
                             Shot{"settings", true, Page::settings}}) {
        model.setExpanded(shot.expanded);
        model.setPage(shot.page);
        NotchView view(model, {460, 600});
        ASSERT_TRUE(view.exposed);
        const QSize size = shot.expanded
                               ? QSize(460, int(std::ceil(view.host.measureExpandedHeight(model, 460, 4000))))
                               : QSize(180, 24);
        view.window.resize(size);
        if (shot.expanded) {
            ASSERT_TRUE(view.open(shot.page));
        }
        ASSERT_TRUE(NotchView::waitFor([&] { return view.window.size() == size && view.root->size() == QSizeF(size); }));
        QTest::qWait(250); // let the corner radius and fades finish
        const QImage panel = view.window.grabWindow();
        QImage canvas(size + QSize(40, 40), QImage::Format_RGB32);
        canvas.fill(QColor(0x6b, 0x6b, 0x6b));
        QPainter(&canvas).drawImage(20, 0, panel);
        const QString path = folder + QStringLiteral("/panel-%1.png").arg(QString::fromLatin1(shot.name));
        EXPECT_TRUE(canvas.save(path));
        std::printf("%s: %dx%d\n", qPrintable(path), size.width(), size.height());
    }
}

} // namespace
} // namespace velmora::test
