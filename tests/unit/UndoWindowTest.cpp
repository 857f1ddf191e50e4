/*
 * Checks when the global undo and redo keys are registered: for eight seconds after a change,
 * longer while the panel is open or editing is on, and not while covered or with nothing to undo
 * or redo. The tests drive the controller directly or through simulated key presses, move the
 * simulated clock by hand, then look in the hot key registry. The last two tests cover command
 * keys and the recording of a new one.
 */
#include "Fixture.h"

using namespace velmora;

namespace {

constexpr std::uint32_t kZ = 6;
constexpr std::uint32_t kCmd = 0x100;
// Holds the kCmd bit (0x100) plus 0x200, so undo and redo share one key and differ only in
// modifiers.
constexpr std::uint32_t kShiftCmd = 0x300;

class UndoWindow : public velmora::test::TickModes {
protected:
    void SetUp() override {
        onboarded();
        launch();
        sim.pointer.position = {10, 10}; // far from the notch
    }
    bool undoKey() const { return sim.hotKeys.isRegistered(kZ, kCmd); }
    bool redoKey() const { return sim.hotKeys.isRegistered(kZ, kShiftCmd); }
    void addFreeMask() { controller->addMask({100, 100, 300, 200}); }
};

} // namespace

// Bool() yields false and true, so each test runs once in either tick mode.
INSTANTIATE_TEST_SUITE_P(, UndoWindow, ::testing::Bool(), velmora::test::tickModeName);

TEST_P(UndoWindow, OpensForEightSecondsAfterAChange) {
    addFreeMask();
    EXPECT_EQ(model().message(), "Area hidden — ⌘Z to undo");
    EXPECT_TRUE(undoKey());
    EXPECT_FALSE(redoKey());
    sim.clock.advance(7.95);
    EXPECT_TRUE(undoKey());
    // Released within one poll tick after the end (at the end itself while the tick sleeps).
    sim.clock.advance(0.05 + 0.07);
    EXPECT_FALSE(undoKey());
    EXPECT_FALSE(controller->undoWindowArmed);
    EXPECT_TRUE(model().canUndo()); // the history stays; only the global key goes
}

TEST_P(UndoWindow, UndoThroughTheHotKeyReopensTheWindow) {
    addFreeMask();
    sim.clock.advance(5);
    ASSERT_EQ(sim.hotKeys.press(kZ, kCmd), kNoErr);
    EXPECT_EQ(controller->masks.size(), 0u);
    EXPECT_EQ(model().message(), "Undone — ⇧⌘Z to redo");
    EXPECT_FALSE(undoKey()); // nothing left to undo
    EXPECT_TRUE(redoKey());
    // 12.9 s after the change but 7.9 s after the undo, so the key is still there only because the
    // undo restarted the eight seconds.
    sim.clock.advance(7.9);
    EXPECT_TRUE(redoKey());
    sim.clock.advance(0.2);
    EXPECT_FALSE(redoKey());

    // Redo from the panel's button is not a hot key, but it reopens the window too.
    controller->redo();
    EXPECT_EQ(model().message(), "Redone");
    EXPECT_TRUE(undoKey());
    EXPECT_FALSE(redoKey());
}

TEST_P(UndoWindow, OpenPanelOrEditModeKeepsTheKeysWithoutTimeLimit) {
    addFreeMask();
    controller->togglePanel();
    sim.clock.advance(60);
    EXPECT_TRUE(undoKey());
    // The 60 s outlasted the timed window, so closing the panel releases the key at once.
    controller->togglePanel();
    EXPECT_FALSE(undoKey());

    model().setEditing(true);
    controller->applyEditing(true);
    sim.clock.advance(60);
    EXPECT_TRUE(undoKey());
    model().setEditing(false);
    controller->applyEditing(false);
    EXPECT_FALSE(undoKey());
}

TEST_P(UndoWindow, NeverWhileCovered) {
    addFreeMask();
    // No time has passed since the change, so it is the cover, not the time limit, that removes
    // the key.
    controller->toggleCover();
    EXPECT_FALSE(undoKey());
    controller->refreshUndoKeys();
    EXPECT_FALSE(undoKey());
    // Undo does nothing while covered, even when called directly.
    controller->undo();
    EXPECT_EQ(controller->masks.size(), 1u);
}

TEST_P(UndoWindow, EmptyStacksRegisterNothing) {
    // An open window and edit mode would each hold the keys, but both histories are empty.
    controller->openUndoWindow();
    model().setEditing(true);
    controller->applyEditing(true);
    EXPECT_FALSE(undoKey());
    EXPECT_FALSE(redoKey());
    EXPECT_FALSE(model().canUndo());
    EXPECT_FALSE(model().canRedo());
}

TEST_P(UndoWindow, CommandHotKeysRunTheirOperations) {
    ASSERT_EQ(sim.hotKeys.press(18, kCmd), kNoErr); // ⌘1
    EXPECT_EQ(controller->selectors.size(), sim.screens.list.size());
    ASSERT_EQ(sim.hotKeys.press(53, 0), kNoErr); // Escape during the selection
    EXPECT_TRUE(controller->selectors.empty());
    ASSERT_EQ(sim.hotKeys.press(21, kCmd), kNoErr); // ⌘4
    EXPECT_TRUE(model().expanded());
    EXPECT_TRUE(model().pinned());
    ASSERT_EQ(sim.hotKeys.press(19, kCmd), kNoErr); // ⌘2
    EXPECT_TRUE(controller->isCovered);
}

TEST_P(UndoWindow, RecordingACommandKeyDoesNotRunIt) {
    controller->startRecording(Command::cover);
    sim.keyMonitor.type({18, kCommandFlag, QString("1")});
    // The same key opens selectors in the test above; none here shows that recording took the
    // press.
    EXPECT_TRUE(controller->selectors.empty());
    EXPECT_EQ(model().message(), "⌘1 is already used");
}
