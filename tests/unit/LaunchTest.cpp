/*
 * Runs the controller's start-up and shutdown against simulated services and a simulated clock,
 * then reads the results from the model, the controller's fields and the simulators' own records.
 * A first launch differs from later ones by the stored "onboarded" flag, so tests that need the
 * quiet, collapsed start set it before calling launch(). Service settings such as refused hot keys
 * or the login item status are also put in place before launch(), because start-up reads them. The
 * last tests change the outside world after start-up, or destroy the controller and check that
 * nothing calls back into it.
 */
#include "Fixture.h"

using namespace velmora;
using velmora::test::ControllerTest;

using Launch = ControllerTest;

TEST_F(Launch, ConstructionCreatesNoWindow) {
    make();
    EXPECT_TRUE(sim.panels.all().empty());
    EXPECT_EQ(sim.clock.activeTimers(), 0);
    EXPECT_EQ(controller->undoWindowUntil, kDistantPast);
    EXPECT_EQ(controller->holdOpenUntil, kDistantPast);
    EXPECT_FALSE(controller->isCovered);
}

TEST_F(Launch, FirstLaunchOpensThePanelWithTheHint) {
    launch();
    EXPECT_TRUE(sim.application.accessory);
    EXPECT_EQ(model().controller(), controller.get());
    EXPECT_TRUE(sim.defaults.stored.value("onboarded").toBool());
    EXPECT_TRUE(model().expanded());
    EXPECT_EQ(model().message(), "Hover the notch or press ⌘4");
    // The simulated time has not moved since launch, so the six-second hold can be compared
    // exactly.
    EXPECT_EQ(controller->holdOpenUntil, sim.clock.now() + 6.0);

    ASSERT_TRUE(controller->notch);
    EXPECT_EQ(controller->notch->window().kind(), PanelKind::notch);
    // One level above the masks, which sit at kPopUpMenuLevel + 1, so a mask cannot cover the
    // notch panel.
    EXPECT_EQ(controller->notch->level(), sim::SimPanels::kPopUpMenuLevel + 2);
    EXPECT_EQ(sim.panels.hosted, &controller->notch->window());

    ASSERT_EQ(sim.application.menu.size(), 4u);
    EXPECT_EQ(sim.application.menu[0].title, "Cut");
    EXPECT_EQ(sim.application.menu[3].action, "selectAll:");

    for (Command c : kAllCommands)
        EXPECT_EQ(sim.hotKeys.idFor(defaultShortcut(c).keyCode, 0x100), static_cast<std::uint32_t>(rawValue(c)));
    // The whole list is compared, so a second timer left running by start-up would fail here too.
    EXPECT_EQ(sim.clock.activeIntervals(), std::vector<double>{0.07});
    EXPECT_TRUE(static_cast<bool>(sim.screens.handler));
}

TEST_F(Launch, SecondLaunchStartsCollapsed) {
    onboarded();
    launch();
    EXPECT_FALSE(model().expanded());
    EXPECT_EQ(model().message(), "Ready when you are");
    EXPECT_EQ(controller->holdOpenUntil, kDistantPast);
    // "onboarded" is written once only.
    for (const auto& [key, value] : sim.defaults.writes)
        EXPECT_NE(key, "onboarded");
}

TEST_F(Launch, HintNamesTheDefaultToggleShortcutWhenTheStoreLacksIt) {
    sim.defaults.stored.insert("shortcuts", QByteArray(R"({"1":{"keyCode":18,"modifiers":256,"label":"⌘1"}})"));
    launch();
    EXPECT_EQ(model().message(), "Hover the notch or press ⌘4"); // missing entries take their defaults
}

TEST_F(Launch, LoginItemStatusIsRead) {
    // Of these values only 1 reads as on. Treating each non-zero status as true would fail on 2
    // and -1.
    const std::pair<int, bool> cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (auto [status, expected] : cases) {
        sim.loginItem.statusValue = status;
        launch();
        EXPECT_EQ(model().launchAtLogin(), expected) << status;
        // The controller goes before the next status is set, so each pass reads it in a fresh
        // start-up.
        controller.reset();
    }
}

TEST_F(Launch, RefusedCommandShortcutsAreReportedAndStartUpGoesOn) {
    onboarded();
    // Key codes 18 and 20 with the command modifier are ⌘1 and ⌘3. Both refusals must end up in
    // one message.
    sim.hotKeys.refused = {{18, 0x100}, {20, 0x100}};
    launch();
    EXPECT_EQ(model().message(), "Shortcut ⌘1, ⌘3 unavailable");
    EXPECT_EQ(sim.clock.activeTimers(), 1);
}

TEST_F(Launch, TerminationReleasesEveryHotKeyAndWritesNothing) {
    launch();
    ASSERT_FALSE(sim.hotKeys.registered().empty());
    // Counted after launch, because a first launch itself stores "onboarded".
    const size_t writes = sim.defaults.writes.size();
    controller->applicationWillTerminate();
    EXPECT_TRUE(sim.hotKeys.registered().empty());
    EXPECT_FALSE(sim.hotKeys.handlerInstalled());
    EXPECT_EQ(sim.defaults.writes.size(), writes);
}

TEST_F(Launch, ScreenChangeWithNoScreensDoesNotFail) {
    launch();
    const Rect before = controller->notchTarget;
    sim.screens.set({});
    EXPECT_EQ(controller->notchTarget, before);
}

TEST_F(Launch, LaunchAtLoginFollowsTheSystem) {
    launch();
    model().setLaunchAtLogin(true);
    EXPECT_TRUE(model().launchAtLogin());
    model().setLaunchAtLogin(false);
    EXPECT_FALSE(model().launchAtLogin());

    // When the system refuses, the model must fall back to off and not keep the requested value.
    // The message is preset so that the expected text can only come from this call.
    sim.loginItem.refuse = true;
    model().setMessage("before");
    model().setLaunchAtLogin(true);
    EXPECT_FALSE(model().launchAtLogin());
    EXPECT_EQ(model().message(), "Install Velmora to launch at login");
}

TEST_F(Launch, CallbacksDoNothingOnceTheControllerIsGone) {
    launch();
    // Copied first, so it can still be called if teardown removes it from the simulated service.
    auto handler = sim.screens.handler;
    controller.reset();
    EXPECT_EQ(sim.clock.activeTimers(), 0);
    handler(); // must not touch freed memory
    // One second spans fourteen periods of the 0.07 timer, so one that was left behind would fire
    // here.
    sim.clock.advance(1.0);
}
