/*
 * Checks how shortcuts are bound to actions, first on HotKeys alone with a simulated service and
 * then through the controller's applyShortcuts. The service counts registrations and
 * unregistrations, which shows when HotKeys really went to the system and when it only changed its
 * own maps. In the direct tests the service is declared before HotKeys, so it is destroyed after
 * it.
 */
#include "Fixture.h"

using namespace velmora;
using velmora::test::ControllerTest;

namespace {
// The service matches on the first two values, as in press(18, 0x100); the text is the label the
// user reads in messages.
const Shortcut kCmd1{18, 0x100, "⌘1"};
const Shortcut kCtrlOptC{8, 0x1800, "⌃⌥C"};
} // namespace

TEST(HotKeys, SameShortcutOnlyReplacesTheAction) {
    sim::SimHotKeyService service;
    HotKeys keys(service);
    int first = 0, second = 0;
    EXPECT_TRUE(keys.registerKey(1, kCmd1, [&] { ++first; }));
    // The same id and shortcut again: the key stays registered without a gap, and only the stored
    // action changes.
    EXPECT_TRUE(keys.registerKey(1, kCmd1, [&] { ++second; }));
    EXPECT_EQ(service.registrations, 1);
    EXPECT_EQ(service.unregistrations, 0);
    service.press(18, 0x100);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(HotKeys, ChangedShortcutIsUnregisteredThenRegistered) {
    sim::SimHotKeyService service;
    HotKeys keys(service);
    keys.registerKey(3, kCmd1, [] {});
    // Id 3 moves to the new shortcut, so the old one has to be released or it would go on firing.
    EXPECT_TRUE(keys.registerKey(3, kCtrlOptC, [] {}));
    EXPECT_EQ(service.unregistrations, 1);
    EXPECT_FALSE(service.isRegistered(18, 0x100));
    EXPECT_EQ(service.idFor(8, 0x1800), 3u);
    EXPECT_EQ(keys.current().at(3), kCtrlOptC);
}

TEST(HotKeys, RefusedShortcutLeavesTheIdWithNothing) {
    sim::SimHotKeyService service;
    HotKeys keys(service);
    keys.registerKey(3, kCmd1, [] {});
    // Refused only after the first registration succeeded, so that there is an earlier one to
    // lose.
    service.refused.insert({8, 0x1800});
    EXPECT_FALSE(keys.registerKey(3, kCtrlOptC, [] {}));
    // The earlier registration of the id is gone too, and the maps agree.
    EXPECT_TRUE(service.registered().empty());
    EXPECT_FALSE(keys.refs().contains(3));
    EXPECT_FALSE(keys.current().contains(3));
    EXPECT_FALSE(keys.actions().contains(3));
}

TEST(HotKeys, UnregisterAllReleasesEveryKeyAndTheHandler) {
    sim::SimHotKeyService service;
    HotKeys keys(service);
    keys.registerKey(1, kCmd1, [] {});
    keys.registerKey(2, {19, 0x100, "⌘2"}, [] {});
    keys.registerKey(10, {6, 0x100, "⌘Z"}, [] {});
    keys.unregisterAll();
    EXPECT_TRUE(service.registered().empty());
    // Three ids were registered, so exactly three releases are expected.
    EXPECT_EQ(service.unregistrations, 3);
    EXPECT_FALSE(service.handlerInstalled());
    EXPECT_TRUE(keys.actions().empty());
}

TEST(HotKeys, HandlerResults) {
    sim::SimHotKeyService service;
    HotKeys keys(service);
    int ran = 0;
    keys.registerKey(1, kCmd1, [&] { ++ran; });

    // A null event, or a good one delivered with false, is reported as not handled. An id without
    // a registration differs: it returns kNoErr and runs nothing.
    EXPECT_EQ(service.deliver(nullptr, true), kEventNotHandledErr);
    HotKeyEvent good{HotKeyID{kHotKeySignature, 1}};
    EXPECT_EQ(service.deliver(&good, false), kEventNotHandledErr);
    EXPECT_EQ(ran, 0);

    // An unreadable id counts as id 0, which no registration uses.
    HotKeyEvent unreadable{std::nullopt};
    EXPECT_EQ(service.deliver(&unreadable, true), kNoErr);
    HotKeyEvent zero{HotKeyID{kHotKeySignature, 0}};
    EXPECT_EQ(service.deliver(&zero, true), kNoErr);
    EXPECT_EQ(ran, 0);

    // The signature is not compared.
    HotKeyEvent foreign{HotKeyID{0xdeadbeef, 1}};
    EXPECT_EQ(service.deliver(&foreign, true), kNoErr);
    EXPECT_EQ(ran, 1);
}

TEST(HotKeys, AnActionMayReRegisterItsOwnId) {
    sim::SimHotKeyService service;
    HotKeys keys(service);
    int ran = 0;
    std::function<void()> action = [&] {
        ++ran;
        // Replaces the stored action of id 1 while that very action is running, so HotKeys must
        // not run it from storage that the replacement destroys.
        keys.registerKey(1, kCtrlOptC, [] {});
    };
    keys.registerKey(1, kCmd1, action);
    service.press(18, 0x100);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(service.idFor(8, 0x1800), 1u);
}

using ApplyShortcuts = ControllerTest;

TEST_F(ApplyShortcuts, TwiceMakesOneSystemRegistrationEach) {
    onboarded();
    launch();
    // Launching has already registered the shortcuts, so the count is compared with this value and
    // not with zero.
    const int registrations = sim.hotKeys.registrations;
    controller->applyShortcuts();
    EXPECT_EQ(sim.hotKeys.registrations, registrations);
    EXPECT_EQ(sim.hotKeys.unregistrations, 0);
}

TEST_F(ApplyShortcuts, RefusalsAreListedInCommandOrderOnce) {
    onboarded();
    launch();
    model().setMessage("before");
    // 19 is ⌘2 and 21 is ⌘4; they are given in reverse, while the message must list ⌘2 first.
    sim.hotKeys.refused = {{21, 0x100}, {19, 0x100}};
    // Force a fresh registration of every command.
    for (Command c : kAllCommands)
        controller->keys.unregister(static_cast<std::uint32_t>(rawValue(c)));
    controller->applyShortcuts();
    EXPECT_EQ(model().message(), "Shortcut ⌘2, ⌘4 unavailable");
    EXPECT_TRUE(sim.hotKeys.isRegistered(18, 0x100));
    // Command values serve as ids, so 2 is the refused ⌘2, which must keep no action.
    EXPECT_FALSE(controller->keys.actions().contains(2));
}

// A desktop that binds the keys after the fact (the shortcut portal) can still turn them down: the
// user reads it where refusals made at once are shown, and nothing is said once the controller is gone.
TEST_F(ApplyShortcuts, ALateRefusalReachesTheStatusLine) {
    onboarded();
    launch();
    sim.hotKeys.refuseLater(QStringLiteral("the desktop turned the shortcuts down"));
    EXPECT_EQ(model().message(), "Shortcuts unavailable: the desktop turned the shortcuts down");
    controller.reset();
    // The service outlives the controller; a refusal arriving now must not reach the destroyed
    // model.
    sim.hotKeys.refuseLater(QStringLiteral("late"));
}
