/*
 * Checks where the controller puts the notch window and which sizes it publishes through the
 * model, on simulated screens. A test prepares the screens and the model, triggers a layout
 * through launch, a screen change, showPage or layoutNotch, and then compares the model's values,
 * notchTarget and the simulated panel's frame. The panel counts plain frame sets apart from
 * animations, which shows the path a layout took. The y axis points up, so a window hanging from
 * the top edge has y = maxY - height.
 */
#include "Fixture.h"
#include "PrintGeometry.h"

#include <cmath>

using namespace velmora;
using velmora::test::ControllerTest;

namespace {

// A screen with a camera housing `housingWidth` wide in the middle of its top edge.
Screen withHousing(double width, double housingWidth, double inset = 32) {
    // The housing's width shows up just as the gap between the two auxiliary areas. For width 1440
    // and housing 200 the left area spans 0 to 620 and the right one 820 to 1440.
    Screen s = sim::SimScreens::plain({0, 0, width, 900}, inset);
    s.safeAreaTopInset = inset;
    const double left = width / 2 - housingWidth / 2;
    s.auxiliaryTopLeftArea = Rect{0, 900 - inset, left, inset};
    s.auxiliaryTopRightArea = Rect{left + housingWidth, 900 - inset, width - left - housingWidth, inset};
    return s;
}

class NotchLayout : public ControllerTest {
protected:
    // The cast is unchecked and relies on the fixture building the notch on a simulated panel.
    sim::SimPanel& notchWindow() { return static_cast<sim::SimPanel&>(controller->notch->window()); }
};

} // namespace

TEST_F(NotchLayout, StripAndPanelFollowThePrimaryScreen) {
    struct Case {
        const char* name;
        Screen screen;
        double top, strip, panel;
    };
    // With one area gone the gap between them can't be worked out, so the strip is expected at its
    // ordinary 180 even though the housing is 200 wide.
    Screen housingOnOneSide = withHousing(1440, 200);
    housingOnOneSide.auxiliaryTopRightArea.reset();
    // Without a housing the top follows the menu bar but stays within 24 to 40: 0 gives 24 and 50
    // gives 40. A housing of 200 gives a strip of 264, 64 more; one of 100 would give 164, so the
    // minimum of 180 holds. The panel is 460 wide unless the screen is too narrow: 400 leaves 380,
    // a margin of 20 in total.
    const Case cases[] = {
        {"menu bar hidden", sim::SimScreens::plain({0, 0, 1440, 900}, 0), 24, 180, 460},
        {"ordinary menu bar", sim::SimScreens::plain({0, 0, 1440, 900}, 30), 30, 180, 460},
        {"tall menu bar", sim::SimScreens::plain({0, 0, 1440, 900}, 50), 40, 180, 460},
        {"wide housing", withHousing(1440, 200), 32, 264, 460},
        {"narrow housing", withHousing(1440, 100), 32, 180, 460},
        {"one auxiliary area missing", housingOnOneSide, 32, 180, 460},
        {"narrow screen", sim::SimScreens::plain({0, 0, 400, 300}), 24, 180, 380},
        {"screen just wider than 480", sim::SimScreens::plain({0, 0, 481, 300}), 24, 180, 460},
    };
    // Must come before launch: a first launch opens the panel, and the frame would then be the
    // panel's, not the strip's.
    onboarded();
    launch();
    for (const Case& c : cases) {
        // A second screen never counts: only the primary one holds the notch.
        sim.screens.set({c.screen, sim::SimScreens::plain({c.screen.frame.maxX(), 0, 300, 200}, 60)});
        EXPECT_EQ(model().top(), c.top) << c.name;
        EXPECT_EQ(model().stripWidth(), c.strip) << c.name;
        EXPECT_EQ(model().panelWidth(), c.panel) << c.name;
        const Rect& f = c.screen.frame;
        const Rect strip{f.midX() - c.strip / 2, f.maxY() - c.top, c.strip, c.top};
        EXPECT_EQ(controller->notchTarget, strip) << c.name;
        EXPECT_EQ(notchWindow().frame(), strip) << c.name;
        EXPECT_TRUE(notchWindow().isVisible()) << c.name;
    }
}

TEST_F(NotchLayout, OpenPanelIsAsHighAsItsContentRoundedUp) {
    sim.panels.contentHeight = 312.4;
    launch(); // the first launch opens the panel at once, without animation
    // 312.4 goes up to 313 so that the last fraction of a point isn't cut off. The top edge stays
    // at 900, which puts the origin at y = 587.
    const Rect open{1440 / 2.0 - 230, 900 - 313, 460, 313};
    EXPECT_EQ(controller->notchTarget, open);
    EXPECT_EQ(notchWindow().frame(), open);
    EXPECT_TRUE(notchWindow().animations.empty());
    // An assertion, not an expectation, because back() on an empty vector is undefined.
    ASSERT_FALSE(sim.panels.measuredWidths.empty());
    EXPECT_EQ(sim.panels.measuredWidths.back(), 460);

    // Another page has another height: it is measured again and the change animated.
    sim.panels.contentHeight = 400;
    controller->showPage(Page::settings);
    EXPECT_EQ(model().page(), Page::settings);
    ASSERT_EQ(notchWindow().animations.size(), 1u);
    EXPECT_EQ(notchWindow().animations.back().first, (Rect{490, 500, 460, 400}));
    EXPECT_EQ(notchWindow().animations.back().second, 0.22);
    // The target is already the final frame while the animation is what the panel was asked for,
    // so the two have to agree.
    EXPECT_EQ(controller->notchTarget, (Rect{490, 500, 460, 400}));
}

TEST_F(NotchLayout, AnimatesUnlessMotionIsReduced) {
    onboarded();
    launch();
    model().setExpanded(true);
    controller->layoutNotch(true);
    ASSERT_EQ(notchWindow().animations.size(), 1u);
    EXPECT_EQ(notchWindow().animations[0].second, 0.22);

    // Set after one animated layout, so the count of 1 must stand still while the plain frame sets
    // go up by one. The collapsed strip is centred at 720 - 90 = 630 and hangs at 900 - 24 = 876.
    sim.panels.reduceMotionOn = true;
    const int sets = notchWindow().frameSets;
    model().setExpanded(false);
    controller->layoutNotch(true);
    EXPECT_EQ(notchWindow().animations.size(), 1u);
    EXPECT_EQ(notchWindow().frameSets, sets + 1);
    EXPECT_EQ(notchWindow().frame(), (Rect{630, 876, 180, 24}));
}

TEST_F(NotchLayout, RepeatedLayoutPublishesNothingButSetsTheFrameAgain) {
    onboarded();
    launch();
    int notifications = 0;
    for (auto signal : {&Model::topChanged, &Model::stripWidthChanged, &Model::panelWidthChanged})
        QObject::connect(&model(), signal, [&] { ++notifications; });
    // Read after launch so that the frames set while starting up don't count.
    const int sets = notchWindow().frameSets;
    controller->layoutNotch(false);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(notchWindow().frameSets, sets + 1);

    // A change publishes only the value that changed.
    sim.screens.set({sim::SimScreens::plain({0, 0, 1440, 900}, 30)});
    // The menu bar grows from 24 to 30 points, which moves the top; the strip stays 180 and the
    // panel 460, so their signals stay quiet.
    EXPECT_EQ(notifications, 1);
}

TEST_F(NotchLayout, WhileCoveredTheFrameFollowsButThePanelStaysHidden) {
    onboarded();
    launch();
    controller->toggleCover();
    ASSERT_FALSE(notchWindow().isVisible());
    // The new strip is centred at 500 - 90 = 410 and its origin is 700 - 40 = 660.
    sim.screens.set({sim::SimScreens::plain({0, 0, 1000, 700}, 40)});
    EXPECT_EQ(notchWindow().frame(), (Rect{410, 660, 180, 40}));
    EXPECT_FALSE(notchWindow().isVisible());
}

TEST_F(NotchLayout, NoScreenChangesNothing) {
    onboarded();
    launch();
    const double top = model().top();
    const int sets = notchWindow().frameSets;
    // The list is emptied directly instead of through set(), so the explicit layoutNotch call
    // below is what meets the missing screen. Expanding first gives that layout a real change it
    // has to leave undone.
    sim.screens.list.clear();
    model().setExpanded(true);
    controller->layoutNotch(true);
    EXPECT_EQ(model().top(), top);
    EXPECT_EQ(notchWindow().frameSets, sets);
    EXPECT_TRUE(notchWindow().animations.empty());
}

TEST_F(NotchLayout, BackEndsAShortcutCaptureButSettingsDoesNot) {
    onboarded();
    launch();
    controller->togglePanel();
    controller->showPage(Page::settings);
    controller->startRecording(Command::cover);
    ASSERT_EQ(model().recording(), Command::cover);

    // Asking for the settings page again must leave the capture running; going to the main page
    // ends it and removes the key monitor, while the panel stays open.
    controller->showPage(Page::settings);
    EXPECT_EQ(model().recording(), Command::cover);
    controller->showPage(Page::main);
    EXPECT_EQ(model().recording(), std::nullopt);
    EXPECT_EQ(model().page(), Page::main);
    EXPECT_EQ(sim.keyMonitor.installed(), 0);
    EXPECT_TRUE(model().expanded());
}
