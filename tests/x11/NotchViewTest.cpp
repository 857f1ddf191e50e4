// The control panel's views against a model with no controller: what they show, and what they write.
#include "NotchViewFixture.h"

#include "platform/sim/SimServices.h"

#include <QColor>

namespace velmora::test {
namespace {

// Compared with the cap's text exactly, including the two spaces after the ellipsis.
const QString kCapturing = QStringLiteral("Press keys\u2026  Esc cancels");

// The model is built on the defaults and the view on the model. Members are created in this order
// and destroyed in reverse, so neither reference is left dangling.
class NotchViewTest : public ::testing::Test {
protected:
    sim::SimDefaults defaults;
    Model model{defaults};
    NotchView view{model};

    void SetUp() override {
        // Fatal, since a failure in SetUp keeps the test body from running with a null root. The
        // host's last error is printed to show why the views did not load.
        ASSERT_NE(view.root, nullptr) << view.host.lastError().toStdString();
        ASSERT_TRUE(view.exposed);
    }
    QQuickItem* item(const char* name) {
        QQuickItem* found = view.find(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no item named " << name;
        return found;
    }
    // Looks below one page only. Names such as "message" occur on both pages, and a search from
    // the root would return whichever comes first.
    QQuickItem* in(QQuickItem* page, const char* name) {
        QQuickItem* found = view.find(QString::fromLatin1(name), page);
        EXPECT_NE(found, nullptr) << "no item named " << name;
        return found;
    }
};

TEST_F(NotchViewTest, StripShowsTheMaskCountOrElseTheToggleShortcut) {
    const QString toggle = model.shortcutLabel(Command::toggle);
    ASSERT_FALSE(toggle.isEmpty());
    struct Case {
        qint64 count;
        QString shown;
    };
    // Zero is never shown as a number: the shortcut takes its place, while counts of 1 and 12
    // appear as they are.
    for (const Case& c : {Case{0, toggle}, Case{1, QStringLiteral("1")}, Case{12, QStringLiteral("12")}}) {
        model.setCount(c.count);
        EXPECT_EQ(NotchView::text(item("stripText")), c.shown) << "count " << c.count;
    }
    // No masks and no toggle shortcut: only the symbol.
    ShortcutMap without = model.shortcuts();
    // Erasing the entry from a copy and setting the whole map leaves the command without a label,
    // so a count of zero has nothing to fall back on.
    without.erase(Command::toggle);
    model.setShortcuts(without);
    model.setCount(0);
    EXPECT_EQ(NotchView::text(item("stripText")), QString());
}

TEST_F(NotchViewTest, StripSymbolAndNameFollowPinning) {
    QQuickItem* strip = item("strip");
    EXPECT_EQ(NotchView::read(item("stripSymbol"), "name").toString(), "circle.lefthalf.filled");
    EXPECT_EQ(NotchView::read(strip, "Accessible.name").toString(), "Pin Velmora controls open");
    model.setPinned(true);
    EXPECT_EQ(NotchView::read(item("stripSymbol"), "name").toString(), "pin.fill");
    EXPECT_EQ(NotchView::read(strip, "Accessible.name").toString(), "Unpin and hide Velmora controls");
    // The strip takes its size from the model, and pinning must not change it.
    EXPECT_EQ(strip->width(), model.stripWidth());
    EXPECT_EQ(strip->height(), model.top());
}

TEST_F(NotchViewTest, HistoryButtonsAreDimmedAndDisabledWithNothingToDo) {
    ASSERT_TRUE(view.open());
    // A fresh model has nothing to undo or redo and no masks, so all three buttons start disabled.
    for (const char* name : {"undo", "redo", "clearAll"}) {
        EXPECT_FALSE(item(name)->isEnabled()) << name;
        EXPECT_DOUBLE_EQ(item(name)->opacity(), 0.4) << name;
    }
    model.setCanUndo(true);
    model.setCanRedo(true);
    // The three values are set together, so the test shows that the buttons wake up, not which
    // value each one depends on.
    model.setCount(1);
    for (const char* name : {"undo", "redo", "clearAll"}) {
        EXPECT_TRUE(item(name)->isEnabled()) << name;
        EXPECT_DOUBLE_EQ(item(name)->opacity(), 1.0) << name;
    }
}

TEST_F(NotchViewTest, SolidCoverLeavesTheSliderShownButDisabled) {
    ASSERT_TRUE(view.open());
    QQuickItem* slider = item("density");
    // segment1 selects the solid cover and segment0 the glass one.
    view.click(item("segment1"));
    EXPECT_TRUE(model.solid());
    EXPECT_TRUE(slider->isVisible());
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_DOUBLE_EQ(slider->opacity(), 0.4);
    // A disabled slider takes no input.
    view.click(slider);
    // 0.2 is the density a model starts with when nothing is stored. It still holds after the
    // click in the slider's middle.
    EXPECT_DOUBLE_EQ(model.density(), 0.2);

    view.click(item("segment0"));
    EXPECT_FALSE(model.solid());
    EXPECT_TRUE(slider->isEnabled());
}

TEST_F(NotchViewTest, DraggingTheSliderToItsEndSetsTheHighestDensity) {
    ASSERT_TRUE(view.open());
    QQuickItem* slider = item("density");
    EXPECT_EQ(NotchView::read(slider, "Accessible.name").toString(), "Glass density");
    // The tip is looked up among the slider's QObject children, because find() sees just visual
    // items returned by childItems().
    QObject* tip = slider->findChild<QObject*>(QStringLiteral("densityTip"));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->property("text").toString(), "Glass density: darker glass hides more");
    const QPoint start = view.centreOf(slider);
    // The target lies 40 pixels past the right edge, so the value must stop at the maximum of 0.8
    // and not run beyond it.
    const QPoint end = slider->mapToScene(QPointF(slider->width() + 40, slider->height() / 2)).toPoint();
    QTest::mousePress(&view.window, Qt::LeftButton, {}, start);
    // The pointer moves in ten steps, as a real drag would, and the tenth lands exactly on the end
    // point.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&view.window, start + (end - start) * step / 10);
    QTest::mouseRelease(&view.window, Qt::LeftButton, {}, end);
    EXPECT_DOUBLE_EQ(model.density(), 0.8);
    // The new density must reach the stored settings too, not just the model.
    EXPECT_DOUBLE_EQ(defaults.stored.value(SettingsKey::density).toDouble(), 0.8);
}

TEST_F(NotchViewTest, EditMasksSwitchWritesEditing) {
    ASSERT_TRUE(view.open());
    QQuickItem* toggle = item("editMasks");
    view.click(toggle);
    EXPECT_TRUE(model.editing());
    // The switch is read as well as the model, to show that both agree after each click.
    EXPECT_TRUE(NotchView::read(toggle, "checked").toBool());
    view.click(toggle);
    EXPECT_FALSE(model.editing());
    EXPECT_FALSE(NotchView::read(toggle, "checked").toBool());
}

TEST_F(NotchViewTest, SettingsAndBackSwitchPagesAndTheMeasuredHeightFollows) {
    ASSERT_TRUE(view.open());
    // The arguments are the panel's width and an upper limit for the height. 4000 is far above
    // what a page needs, so the limit plays no part here.
    const double mainHeight = view.host.measureExpandedHeight(model, 460, 4000);
    EXPECT_DOUBLE_EQ(mainHeight, item("content")->height()) << "measure differs from the panel on screen";

    view.click(item("settings"));
    EXPECT_EQ(model.page(), Page::settings);
    // The pages change over with an animation. Comparing with the height on screen has to wait
    // until the old page is gone.
    ASSERT_TRUE(NotchView::waitFor([&] { return !view.mainPage()->isVisible(); }));
    const double settingsHeight = view.host.measureExpandedHeight(model, 460, 4000);
    EXPECT_GT(settingsHeight, mainHeight);
    EXPECT_DOUBLE_EQ(settingsHeight, item("content")->height());

    view.click(item("back"));
    EXPECT_EQ(model.page(), Page::main);
    ASSERT_TRUE(NotchView::waitFor([&] { return !view.settingsPage()->isVisible(); }));
    // Returning must give exactly the first height, so nothing of the taller settings page may
    // linger in the measurement.
    EXPECT_DOUBLE_EQ(view.host.measureExpandedHeight(model, 460, 4000), mainHeight);

    // The measuring instance lays out the open panel even while the panel is closed.
    model.setExpanded(false);
    EXPECT_DOUBLE_EQ(view.host.measureExpandedHeight(model, 460, 4000), mainHeight);
    // A page taller than the limit is reported as the limit itself, here 100.
    EXPECT_DOUBLE_EQ(view.host.measureExpandedHeight(model, 460, 100), 100);
}

TEST_F(NotchViewTest, LongMessageStaysOnOneLineAndTheHeaderKeepsItsPlace) {
    for (Page page : {Page::main, Page::settings}) {
        ASSERT_TRUE(view.open(page));
        QQuickItem* pageItem = page == Page::main ? view.mainPage() : view.settingsPage();
        QQuickItem* leading = in(pageItem, page == Page::main ? "title" : "back");
        QQuickItem* message = in(pageItem, "message");
        // The short message provides the reference position and height that the long one is
        // compared with.
        model.setMessage(QStringLiteral("Short"));
        const double leadingX = leading->x();
        const double messageHeight = message->height();
        // Four copies of 49 characters make 196, too many for one line of the panel. Checking
        // lineCount and truncated together shows that the text is cut off, not wrapped.
        model.setMessage(QString(QStringLiteral("A status line much longer than the panel is wide ")).repeated(4));
        EXPECT_EQ(NotchView::read(message, "lineCount").toInt(), 1);
        EXPECT_TRUE(NotchView::read(message, "truncated").toBool());
        // The right edge of the message must stay inside the page, or the text would run out of
        // the panel.
        EXPECT_LE(message->x() + message->width(), pageItem->width());
        EXPECT_EQ(leading->x(), leadingX);
        EXPECT_EQ(message->height(), messageHeight);
    }
}

TEST_F(NotchViewTest, CapturingCapTurnsPurpleWithItsPromptWhileTheOthersKeepTheirLabels) {
    ShortcutMap without = model.shortcuts();
    // One command is left without a shortcut, so the loop also covers a cap that has no key
    // combination to show.
    without.erase(Command::clear);
    model.setShortcuts(without);
    ASSERT_TRUE(view.open(Page::settings));
    // Recording is set on the model directly, so this checks what the caps display and not how a
    // click starts a capture.
    model.setRecording(Command::cover);
    for (Command c : kAllCommands) {
        QQuickItem* cap = item(qPrintable(QStringLiteral("keyCap%1").arg(rawValue(c))));
        // Searched from the cap itself, since each cap has a background of the same name.
        const QColor fill = view.find(QStringLiteral("capBackground"), cap)->property("color").value<QColor>();
        EXPECT_GE(cap->width(), 70) << rawValue(c);
        if (c == Command::cover) {
            EXPECT_EQ(NotchView::text(cap), kCapturing);
            EXPECT_EQ(fill.name(), "#bf5af2");
            // name() leaves out the alpha, so opacity is checked on its own. The tolerance absorbs
            // rounding when a colour is stored: 0.12 in 8 bits is 31/255, about 0.1216.
            EXPECT_NEAR(fill.alphaF(), 0.5, 0.01);
        } else {
            EXPECT_EQ(NotchView::text(cap), model.shortcutLabel(c)) << rawValue(c);
            EXPECT_EQ(fill.name(), "#ffffff");
            EXPECT_NEAR(fill.alphaF(), 0.12, 0.01);
        }
    }
    EXPECT_EQ(NotchView::read(item("keyCap4"), "Accessible.name").toString(),
              "Change shortcut for Show / hide controls");
}

TEST_F(NotchViewTest, BehaviourSwitchesWriteTheModelAndTabsFollowAttachment) {
    ASSERT_TRUE(view.open(Page::settings));
    view.click(item("authentication"));
    EXPECT_TRUE(model.authentication());
    view.click(item("hoverExpand"));
    // This switch starts on, so one click turns it off, while authentication above starts off.
    EXPECT_FALSE(model.hoverExpand());

    QQuickItem* tabs = item("followTabs");
    view.click(item("attachToWindows"));
    EXPECT_FALSE(model.attachToWindows());
    EXPECT_FALSE(tabs->isEnabled());
    EXPECT_DOUBLE_EQ(tabs->opacity(), 0.4);
    view.click(tabs);
    // The setting starts as true. Had the disabled switch taken the click, it would now be false.
    EXPECT_TRUE(model.followTabs()) << "a disabled switch changed its setting";

    // Only the controller changes launch at login; without one the switch stays as the model says.
    view.click(item("launchAtLogin"));
    EXPECT_FALSE(model.launchAtLogin());
    // A switch that toggled itself on a click would show as checked here while the model still
    // said false.
    EXPECT_FALSE(NotchView::read(item("launchAtLogin"), "checked").toBool());
}

} // namespace
} // namespace velmora::test
