/*
 * Exercises undo and redo of mask changes, which work on whole snapshots of the mask list. A
 * change pushes the state before it onto the undo stack and empties the redo stack; undo and redo
 * then move between states through the two stacks. Restoring a snapshot matches masks by id, so
 * panels that still exist are adjusted in place and missing ones are built again. Drags count as
 * one change from press to release, with editStart set in between.
 */
#include "MaskSupport.h"

using namespace velmora;
using velmora::test::anchorTo;

using MaskHistory = velmora::test::MaskTest;

TEST_F(MaskHistory, AChangeIsRecordedWithItsMessageAndOpensTheUndoWindow) {
    const Date t0 = sim.clock.now();
    MaskPanel& mask = add({100, 100, 200, 150});

    ASSERT_EQ(controller->undoStack.size(), 1u);
    // The entry holds the list as it was before the add, hence no masks.
    EXPECT_TRUE(controller->undoStack[0].empty());
    EXPECT_EQ(model().message(), "Area hidden — ⌘Z to undo");
    EXPECT_EQ(model().count(), 1);
    EXPECT_TRUE(model().canUndo());
    // The window is open for eight seconds from the change, and ⌘Z is registered for that time.
    EXPECT_EQ(controller->undoWindowUntil, t0 + 8.0);
    EXPECT_TRUE(controller->undoWindowArmed);
    EXPECT_EQ(sim.hotKeys.idFor(6, 0x100), kUndoHotKeyID);

    const Snapshot expected{{mask.id, {100, 100, 200, 150}, false, std::nullopt}};
    EXPECT_EQ(controller->snapshot(), expected);
}

// Moves the mask in edit mode by (dx, dy) and then back to where it was, in one drag.
static void dragThereAndBack(sim::SimPanel& w, Point press, double dx, double dy) {
    // The points are screen coordinates. Only the release decides whether the drag was a change,
    // so the return to the press point has to come before it.
    w.mouseDown(press);
    w.mouseDragged({press.x + dx, press.y + dy});
    w.mouseDragged(press);
    w.mouseUp(press);
}

TEST_F(MaskHistory, ADragBackToTheStartRecordsNothingAndKeepsTheRedoStack) {
    add({100, 100, 200, 150});
    add({400, 100, 200, 150});
    controller->undo();
    controller->redo();
    // Two adds give two undo entries. Undo, redo and undo again leave one entry on each stack, so
    // a lost redo entry would show.
    controller->undo();
    ASSERT_EQ(controller->redoStack.size(), 1u);
    setEditing(true);
    model().setMessage("before");

    MaskPanel& first = *controller->masks.front();
    // The press is well inside the mask and away from both corner areas, so it starts a move and
    // not a close or a resize.
    dragThereAndBack(win(first), {200, 170}, 60, -40);
    EXPECT_EQ(first.frame(), Rect(100, 100, 200, 150));
    // The start state must be dropped even when nothing is recorded, or the edit would still count
    // as open.
    EXPECT_FALSE(controller->editStart);
    EXPECT_FALSE(first.dragging);
    EXPECT_EQ(controller->undoStack.size(), 1u);
    EXPECT_EQ(controller->redoStack.size(), 1u);
    EXPECT_EQ(model().message(), "before");

    // A real change drops what could be redone.
    win(first).mouseDown({200, 170});
    win(first).mouseDragged({210, 170});
    win(first).mouseUp({210, 170});
    EXPECT_EQ(controller->undoStack.size(), 2u);
    EXPECT_TRUE(controller->redoStack.empty());
    EXPECT_EQ(model().message(), "Mask adjusted — ⌘Z to undo");
}

TEST_F(MaskHistory, TheUndoStackKeepsTheLatestHundredChanges) {
    for (int i = 0; i < 101; ++i)
        add({10.0 + i, 10, 50, 50});
    // The 101st add pushes out the oldest entry, the empty list. The front entry then holds one
    // mask and the back entry holds 100, the state before the last add.
    ASSERT_EQ(controller->undoStack.size(), 100u);
    // The change that made the first mask can no longer be undone.
    EXPECT_EQ(controller->undoStack.front().size(), 1u);
    EXPECT_EQ(controller->undoStack.back().size(), 100u);

    for (int i = 0; i < 100; ++i)
        controller->undo();
    EXPECT_TRUE(controller->undoStack.empty());
    // With the empty state gone, a hundred undos stop at the first mask, made with i = 0 at x =
    // 10.
    EXPECT_EQ(controller->masks.size(), 1u);
    EXPECT_EQ(controller->masks.front()->frame(), Rect(10, 10, 50, 50));
    controller->undo(); // nothing left: no change, no message
    EXPECT_EQ(controller->masks.size(), 1u);
    EXPECT_EQ(controller->redoStack.size(), 100u);
}

TEST_F(MaskHistory, UndoToEmptyClosesEveryPanelAndRedoBringsThemBack) {
    add({0, 0, 100, 100});
    add({200, 0, 100, 100});
    add({400, 0, 100, 100});
    // Redo must bring back the same ids, because later history entries refer to masks by them.
    const auto before = ids();

    for (int i = 0; i < 3; ++i)
        controller->undo();
    checkListsMatchScreen();
    EXPECT_TRUE(controller->masks.empty());
    EXPECT_EQ(model().count(), 0);
    EXPECT_TRUE(sim.panels.open(PanelKind::mask).empty());
    EXPECT_EQ(model().message(), "Undone — ⇧⌘Z to redo");
    EXPECT_FALSE(model().canUndo());
    EXPECT_TRUE(model().canRedo());
    // 0x300 is command plus shift. With nothing left to undo, ⌘Z is given back while ⇧⌘Z stays
    // registered.
    EXPECT_EQ(sim.hotKeys.idFor(6, 0x300), kRedoHotKeyID);
    EXPECT_FALSE(sim.hotKeys.idFor(6, 0x100));

    for (int i = 0; i < 3; ++i)
        controller->redo();
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(model().count(), 3);
    EXPECT_EQ(model().message(), "Redone");
    EXPECT_FALSE(model().canRedo());
}

TEST_F(MaskHistory, UndoOfARemovalBringsBackTheSameMaskWithTodaysLook) {
    // A mask takes its style when it is made, so switching the setting around the first add gives
    // one solid and one glass mask.
    model().setSolid(true);
    MaskPanel& solidMask = add({50, 60, 120, 80});
    model().setSolid(false);
    MaskPanel& glassMask = add({300, 200, 240, 160});
    glassMask.anchor = anchorTo(7);
    // The record of an anchored mask takes its size from this field, not from the window.
    glassMask.size = {240, 160};
    const MaskSpec solidSpec = controller->snapshot()[0];
    const MaskSpec glassSpec = controller->snapshot()[1];

    // The glass mask goes first, so the first undo brings back the solid mask alone and the second
    // brings back both in their old order.
    for (MaskPanel* removed : {&glassMask, &solidMask})
        controller->removeMask(removed);
    EXPECT_EQ(model().message(), "Mask removed — ⌘Z to undo");
    EXPECT_TRUE(controller->masks.empty());

    // Look settings changed while the masks were gone.
    model().setDensity(0.55);
    setEditing(true);
    controller->undo();
    controller->undo();
    checkListsMatchScreen();

    ASSERT_EQ(controller->masks.size(), 2u);
    const Snapshot now = controller->snapshot();
    EXPECT_EQ(now[0], solidSpec);
    EXPECT_EQ(now[1], glassSpec);
    for (const auto& p : controller->masks) {
        sim::SimPanel& w = win(*p);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.ignoresMouseEvents());
        ASSERT_TRUE(p->handle);
        EXPECT_TRUE(p->handle->editing);
        EXPECT_EQ(w.view(), p->handle);
        ASSERT_TRUE(w.glass);
        EXPECT_EQ(w.glass->solid, p->solid);
    }
    EXPECT_FALSE(controller->masks[0]->tint);
    ASSERT_TRUE(controller->masks[1]->tint);
    EXPECT_EQ(controller->masks[1]->tint->alpha(), 0.55);
}

TEST_F(MaskHistory, KeptPanelsTakeTheirRecordsFrameAnchorAndVisibility) {
    MaskPanel& rebound = add({0, 0, 100, 100});
    MaskPanel& same = add({200, 0, 100, 100});
    MaskPanel& hidden = add({400, 0, 100, 100});
    // Both masks get the same tracking state. It belongs to the anchored window, so it must
    // survive where the anchor stays the same and be dropped where the anchor changes from window
    // 1 to window 2.
    for (MaskPanel* p : {&rebound, &same}) {
        p->anchor = anchorTo(1);
        p->axWindow = AXElement{99};
        p->onOtherTab = true;
    }
    // Puts the mask in the state of one hidden by tracking: flag set and window ordered out.
    hidden.trackedHidden = true;
    hidden.orderOut();

    // The records are in reverse order and keep the ids, so the existing panels must be reused and
    // only sorted anew.
    const Snapshot target{{hidden.id, {410, 20, 90, 70}, false, std::nullopt},
                          {same.id, {200, 0, 100, 100}, false, anchorTo(1)},
                          {rebound.id, {0, 0, 100, 100}, false, anchorTo(2)}};
    // Read before restoring, so that a needless frame change on this window can be noticed.
    const int sameFrameSets = win(same).frameSets;
    controller->restore(target);
    checkListsMatchScreen();

    // The list takes the order of the record.
    EXPECT_EQ(ids(), (std::vector<QUuid>{hidden.id, same.id, rebound.id}));
    EXPECT_EQ(rebound.anchor, anchorTo(2));
    EXPECT_FALSE(rebound.axWindow);
    EXPECT_FALSE(rebound.onOtherTab);
    EXPECT_EQ(same.axWindow, AXElement{99});
    EXPECT_TRUE(same.onOtherTab);
    EXPECT_EQ(win(same).frameSets, sameFrameSets); // unchanged frames are not set again

    EXPECT_EQ(hidden.frame(), Rect(410, 20, 90, 70));
    EXPECT_EQ(hidden.size, Size(90, 70));
    // The restored record has no anchor, so nothing else would show this mask again if the flag
    // stayed set.
    EXPECT_FALSE(hidden.trackedHidden);
    EXPECT_TRUE(win(hidden).isVisible());
    EXPECT_EQ(model().count(), 3);
}

TEST_F(MaskHistory, TheSnapshotOfACutDownAnchoredMaskKeepsItsFullSize) {
    MaskPanel& anchored = add({100, 100, 400, 300});
    anchored.anchor = anchorTo(3);
    anchored.size = {400, 300};
    anchored.setFrame({120, 130, 250, 180}); // cut down to its window by the tracking loop
    MaskPanel& free = add({600, 100, 80, 60});
    free.size = {1, 1}; // a free mask's record takes its window's size

    const Snapshot s = controller->snapshot();
    // The position comes from the window, (120, 130), and the size from the mask, 400 x 300.
    // Recording the cut-down 250 x 180 would make the cut permanent after an undo.
    EXPECT_EQ(s[0].frame, Rect(120, 130, 400, 300));
    EXPECT_EQ(s[1].frame, Rect(600, 100, 80, 60));
}

TEST_F(MaskHistory, NothingChangesWhileCovered) {
    add({0, 0, 100, 100});
    add({200, 0, 100, 100});
    // Leaves one entry on each stack, so both undo and redo would have something to do if the
    // cover did not stop them.
    controller->undo();
    controller->isCovered = true;
    model().setMessage("covered");
    const Snapshot before = controller->snapshot();

    controller->undo();
    controller->redo();
    EXPECT_EQ(controller->snapshot(), before);
    EXPECT_EQ(controller->undoStack.size(), 1u);
    EXPECT_EQ(controller->redoStack.size(), 1u);
    EXPECT_EQ(model().message(), "covered");
}

TEST_F(MaskHistory, AnEditEndWithoutItsBeginDoesNothing) {
    MaskPanel& mask = add({0, 0, 100, 100});
    // The frame really differs now, but no edit was begun and so there is no start state to
    // compare or record.
    mask.setFrame({5, 5, 100, 100});
    model().setMessage("untouched");
    controller->endMaskEdit(mask);
    EXPECT_EQ(controller->undoStack.size(), 1u);
    EXPECT_EQ(model().message(), "untouched");
}
