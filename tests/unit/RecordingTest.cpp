/*
 * Exercises the capture of a new shortcut from its start to saving, refusal, cancelling or reset.
 * Starting a capture takes the hot keys away from the simulated system and installs one key
 * monitor; typed events go through that monitor to the controller. When the capture ends, the
 * monitor goes and the hot keys are registered again, with the new shortcut if it was accepted.
 * The checks therefore compare three places that must agree: the model, the registered hot keys
 * and the stored defaults.
 */
#include "Fixture.h"

using namespace velmora;

namespace {

// Events carry the event flags such as kCommandFlag, while registered hot keys use another mask:
// 0x100 for command, 0x200 for shift, 0x800 for option and 0x1000 for control.
KeyEvent press(std::uint16_t code, std::uint64_t flags, const char* chars) { return {code, flags, QString(chars)}; }
const KeyEvent kCmd1 = press(18, kCommandFlag, "1");
const KeyEvent kEscape = press(53, 0, "\x1b");

class Recording : public velmora::test::ControllerTest {
protected:
    void SetUp() override {
        onboarded();
        launch();
    }
    bool commandKeysRegistered() {
        // A command's raw value doubles as its hot key id, which is the key looked up in
        // current(). One missing command is enough for false.
        for (Command c : kAllCommands)
            if (!controller->keys.current().contains(static_cast<std::uint32_t>(rawValue(c))))
                return false;
        return true;
    }
    void type(const KeyEvent& e) { sim.keyMonitor.type(e); }
};

} // namespace

TEST_F(Recording, StartTurnsCommandKeysOffAndTakesTheKeyboard) {
    controller->startRecording(Command::clear);
    EXPECT_EQ(model().recording(), Command::clear);
    EXPECT_EQ(model().message(), "Press a shortcut with ⌘, ⌃ or ⌥");
    // Empty means that every registration is gone, not just that of the command being recorded.
    EXPECT_TRUE(sim.hotKeys.registered().empty());
    EXPECT_EQ(sim.keyMonitor.installed(), 1);
    EXPECT_TRUE(static_cast<sim::SimPanel&>(controller->notch->window()).isKey());
    // The command's own shortcut no longer reaches the system's hot keys.
    EXPECT_FALSE(sim.hotKeys.press(18, 0x100).has_value());
}

TEST_F(Recording, SecondClickOnTheSameButtonCancels) {
    controller->startRecording(Command::clear);
    controller->startRecording(Command::clear);
    EXPECT_EQ(model().recording(), std::nullopt);
    EXPECT_EQ(sim.keyMonitor.installed(), 0);
    EXPECT_TRUE(commandKeysRegistered());
}

TEST_F(Recording, ClickOnAnotherButtonSwitches) {
    controller->startRecording(Command::clear);
    controller->startRecording(Command::cover);
    EXPECT_EQ(model().recording(), Command::cover);
    // Still one monitor: the switch must not stack a second one on the first.
    EXPECT_EQ(sim.keyMonitor.installed(), 1);
    EXPECT_TRUE(sim.hotKeys.registered().empty());
}

TEST_F(Recording, KeyPressOutcomes) {
    struct Case {
        const char* name;
        Command recording;
        KeyEvent key;
        QString message;   // "" = unchanged
        bool stillRecording;
    };
    // Key code 6 with command is refused whatever other modifiers are held, and the message names
    // ⌘Z in each such case. kCmd1 is the default of blurArea, so it is accepted there and a clash
    // for cover.
    const Case cases[] = {
        {"own shortcut is no clash", Command::blurArea, kCmd1, "Blur area: ⌘1", false},
        {"another command's keys", Command::cover, kCmd1, "⌘1 is already used", true},
        {"shift-command-Z", Command::cover, press(6, kCommandFlag | kShiftFlag, "z"), "⌘Z is reserved for undo", true},
        {"option-command-Z", Command::cover, press(6, kCommandFlag | kOptionFlag, "z"), "⌘Z is reserved for undo", true},
        {"control-Z is fine", Command::cover, press(6, kControlFlag, "z"), "Cover screens: ⌃Z", false},
        {"plain A", Command::cover, press(0, 0, "a"), "", true},
        {"shift-A", Command::cover, press(0, kShiftFlag, "A"), "", true},
        {"no key name", Command::cover, press(10, kCommandFlag, ""), "", true},
        {"escape", Command::cover, kEscape, "Shortcut unchanged", false},
        {"escape with modifiers", Command::cover, press(53, kCommandFlag, "\x1b"), "Shortcut unchanged", false},
    };
    for (const Case& c : cases) {
        // Needs an idle controller: starting the same command twice in a row would cancel the
        // capture instead.
        controller->startRecording(c.recording);
        const ShortcutMap before = model().shortcuts();
        // Set after startRecording, which writes its own prompt. A message that is still "earlier"
        // afterwards proves that the key press said nothing.
        model().setMessage("earlier");
        type(c.key);
        EXPECT_EQ(model().message(), c.message.isEmpty() ? QString("earlier") : c.message) << c.name;
        EXPECT_EQ(model().recording().has_value(), c.stillRecording) << c.name;
        // Escape ends the capture without accepting anything, so the shortcuts must be unchanged
        // there as well as where the capture goes on.
        if (c.stillRecording || c.key.keyCode == 53) {
            EXPECT_EQ(model().shortcuts(), before) << c.name;
        }
        // Both calls undo what a case left behind: a capture still running, or an accepted
        // shortcut such as ⌃Z for cover that would affect the following cases.
        controller->stopRecording();
        controller->resetShortcuts();
    }
}

TEST_F(Recording, AcceptedShortcutIsSavedAndWorksAtOnce) {
    controller->startRecording(Command::cover);
    type(press(11, kControlFlag | kOptionFlag, "b"));
    EXPECT_EQ(model().message(), "Cover screens: ⌃⌥B");
    // 0x1800 is control 0x1000 plus option 0x800.
    EXPECT_EQ(model().shortcuts().at(Command::cover), (Shortcut{11, 0x1800, "⌃⌥B"}));
    // Id 2 is the raw value of cover. Its old key, code 19 with command, has to be released in the
    // same step.
    EXPECT_EQ(sim.hotKeys.idFor(11, 0x1800), 2u);
    EXPECT_FALSE(sim.hotKeys.isRegistered(19, 0x100));
    EXPECT_EQ(sim.keyMonitor.installed(), 0);

    // A second model over the same defaults sees what was saved, not what the first one holds in
    // memory.
    Model reloaded(sim.defaults);
    EXPECT_EQ(reloaded.shortcuts().at(Command::cover).label, "⌃⌥B");
}

TEST_F(Recording, RefusedCombinationBringsBackThePreviousShortcut) {
    // The combination passes the controller's own checks and fails at registration, so the old
    // shortcut has to return in the model, in the defaults and as a hot key.
    sim.hotKeys.refused.insert({11, 0x1800});
    controller->startRecording(Command::cover);
    type(press(11, kControlFlag | kOptionFlag, "b"));
    EXPECT_EQ(model().message(), "⌃⌥B is unavailable");
    EXPECT_EQ(model().shortcuts().at(Command::cover), defaultShortcut(Command::cover));
    EXPECT_EQ(Model(sim.defaults).shortcuts().at(Command::cover), defaultShortcut(Command::cover));
    EXPECT_EQ(sim.hotKeys.idFor(19, 0x100), 2u);
    EXPECT_EQ(model().recording(), std::nullopt);
}

TEST_F(Recording, ResetRestoresTheDefaults) {
    controller->startRecording(Command::cover);
    type(press(11, kControlFlag | kOptionFlag, "b"));
    // Leaves a capture running so that the reset has to end it as well as restore the keys.
    controller->startRecording(Command::clear);
    controller->resetShortcuts();
    EXPECT_EQ(model().recording(), std::nullopt);
    EXPECT_EQ(model().message(), "Shortcuts reset");
    for (Command c : kAllCommands) {
        EXPECT_EQ(model().shortcuts().at(c), defaultShortcut(c));
        EXPECT_EQ(sim.hotKeys.idFor(defaultShortcut(c).keyCode, 0x100), static_cast<std::uint32_t>(rawValue(c)));
    }
    EXPECT_EQ(Model(sim.defaults).shortcuts().at(Command::cover), defaultShortcut(Command::cover));
}

TEST_F(Recording, UndoKeysAreNeverTakenWhileRecording) {
    // One entry on each stack gives both undo and redo something to do. Their keys share code 6:
    // 0x100 is ⌘Z and 0x300 is ⇧⌘Z.
    controller->undoStack.push_back({});
    controller->redoStack.push_back({});
    controller->openUndoWindow();
    EXPECT_TRUE(sim.hotKeys.isRegistered(6, 0x100));
    controller->startRecording(Command::clear);
    EXPECT_FALSE(sim.hotKeys.isRegistered(6, 0x100));
    EXPECT_FALSE(sim.hotKeys.isRegistered(6, 0x300));
    // Ending the capture brings both keys back without openUndoWindow being called again.
    controller->stopRecording();
    EXPECT_TRUE(sim.hotKeys.isRegistered(6, 0x100));
    EXPECT_TRUE(sim.hotKeys.isRegistered(6, 0x300));
}
