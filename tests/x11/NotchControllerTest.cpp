// The control panel's views driving a controller on the simulated platform: what a click reaches.
#include "NotchViewFixture.h"

#include "app/Controller.h"
#include "platform/sim/SimPlatform.h"

namespace velmora::test {
namespace {

// Runs the real controller and views together, so a click passes through the view into the
// controller's model and on to the masks.
class NotchControllerTest : public ::testing::Test {
protected:
    sim::SimPlatform sim;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<NotchView> view;

    void SetUp() override {
        // Stored before the controller is created, so that its launch already finds the flag set.
        sim.defaults.stored.insert(SettingsKey::onboarded, true);
        controller = std::make_unique<Controller>(sim.platform());
        controller->applicationDidFinishLaunching();
    }
    void TearDown() override {
        // The view is bound to the controller's model and has to go first.
        view.reset();
        controller.reset();
    }
    Model& model() { return controller->model; }
    // Uses EXPECT because gtest's ASSERT macros return without a value and so can't be used in a
    // function that returns one. open() waits for the page to be fully shown, so callers can click
    // at once.
    NotchView& show(Page page = Page::main) {
        view = std::make_unique<NotchView>(model());
        EXPECT_TRUE(view->exposed);
        model().setExpanded(true);
        model().setPage(page);
        EXPECT_TRUE(view->open(page));
        return *view;
    }
    QQuickItem* item(const char* name) {
        QQuickItem* found = view->find(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << "no item named " << name;
        return found;
    }
    // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore
    // check HasFatalFailure() before they go on.
    void addTwoGlassMasks() {
        controller->addMask(Rect{100, 100, 200, 120});
        controller->addMask(Rect{400, 300, 150, 90});
        ASSERT_EQ(controller->masks.size(), 2u);
        for (const auto& mask : controller->masks)
            ASSERT_NE(mask->tint, nullptr) << "a glass mask has a tint";
    }
    std::vector<double> tintAlphas() const {
        std::vector<double> alphas;
        for (const auto& mask : controller->masks)
            alphas.push_back(mask->tint ? mask->tint->alpha() : -1);
        return alphas;
    }
};

TEST_F(NotchControllerTest, ResetShortcutsPutsTheDefaultsBackAndSaysSo) {
    ShortcutMap changed = model().shortcuts();
    // Code 25 is the 9 key and 0x1000 is control, which matches the label. The change is made
    // before the view exists, so the first check proves that the cap shows the model's shortcut
    // and not a built-in default.
    changed[Command::cover] = Shortcut{25, 0x1000, QStringLiteral("\u23039")};
    model().setShortcuts(changed);
    NotchView& v = show(Page::settings);
    EXPECT_EQ(NotchView::text(item("keyCap2")), QStringLiteral("\u23039"));

    v.click(item("resetShortcuts"));
    EXPECT_EQ(model().message(), "Shortcuts reset");
    // Both pages have a message item, so the search is limited to the settings page.
    EXPECT_EQ(NotchView::text(v.find("message", v.settingsPage())), "Shortcuts reset");
    for (Command c : kAllCommands)
        EXPECT_EQ(NotchView::text(item(qPrintable(QStringLiteral("keyCap%1").arg(rawValue(c))))),
                  defaultShortcut(c).label);
}

TEST_F(NotchControllerTest, PressingAKeyCapCapturesThatCommandOnly) {
    NotchView& v = show(Page::settings);
    v.click(item("keyCap2"));
    // Checked first because the texts below mean nothing unless a capture has started.
    ASSERT_EQ(model().recordingRaw(), rawValue(Command::cover));
    EXPECT_EQ(NotchView::text(item("keyCap2")), QStringLiteral("Press keys\u2026  Esc cancels"));
    for (Command c : {Command::blurArea, Command::clear, Command::toggle})
        EXPECT_EQ(NotchView::text(item(qPrintable(QStringLiteral("keyCap%1").arg(rawValue(c))))),
                  model().shortcutLabel(c));
}

TEST_F(NotchControllerTest, BackDuringACaptureEndsItAndShowsTheMainPage) {
    NotchView& v = show(Page::settings);
    v.click(item("keyCap2"));
    ASSERT_EQ(model().recordingRaw(), rawValue(Command::cover));
    v.click(item("back"));
    EXPECT_EQ(model().page(), Page::main);
    // Zero means that no command is being recorded.
    EXPECT_EQ(model().recordingRaw(), 0);
    // The cap is on the page just left, but find() walks hidden items too, so its text can still
    // be read.
    EXPECT_EQ(NotchView::text(item("keyCap2")), model().shortcutLabel(Command::cover));
}

TEST_F(NotchControllerTest, SliderRecoloursEveryGlassMaskButNotOnTheInitialValue) {
    addTwoGlassMasks();
    if (HasFatalFailure())
        return;
    // A density the masks were not made with: showing the page must not apply it.
    model().setDensity(0.5);
    // Taken after the density was set and before the view exists, so any difference afterwards
    // comes from showing the page.
    const std::vector<double> before = tintAlphas();
    NotchView& v = show();
    EXPECT_EQ(tintAlphas(), before);

    QQuickItem* slider = item("density");
    const QPoint start = v.centreOf(slider);
    // The drag ends 40 pixels beyond the right edge, so the result is the slider's maximum
    // whatever its exact width or handle size.
    const QPoint end = slider->mapToScene(QPointF(slider->width() + 40, slider->height() / 2)).toPoint();
    QTest::mousePress(&v.window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&v.window, start + (end - start) * step / 10);
    QTest::mouseRelease(&v.window, Qt::LeftButton, {}, end);
    EXPECT_DOUBLE_EQ(model().density(), 0.8);
    // The parentheses matter: this is two elements of 0.8, one for each mask, while braces would
    // make a list holding 2 and 0.8.
    EXPECT_EQ(tintAlphas(), std::vector<double>(2, 0.8));
}

TEST_F(NotchControllerTest, EditMasksReachesEveryMask) {
    addTwoGlassMasks();
    if (HasFatalFailure())
        return;
    NotchView& v = show();
    // The first click turns editing on and the second turns it off. Masks take mouse events just
    // while editing and let them pass otherwise.
    for (bool editing : {true, false}) {
        v.click(item("editMasks"));
        ASSERT_EQ(model().editing(), editing);
        for (const auto& mask : controller->masks)
            EXPECT_EQ(mask->window().ignoresMouseEvents(), !editing);
    }
}

} // namespace
} // namespace velmora::test
