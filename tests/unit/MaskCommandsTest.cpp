/*
 * Checks the commands that act on the mask list as a whole: look, density, edit mode, clearing and
 * removal. Masks are made through add(), and each test then compares three places that must agree:
 * the controller's list, the simulated windows and the model's count or message. Each add() also
 * records an undo step, so the expected stack sizes include it.
 */
#include "MaskSupport.h"

using namespace velmora;

using MaskCommands = velmora::test::MaskTest;

TEST_F(MaskCommands, TheStyleIsReadOnlyWhenAMaskIsMade) {
    MaskPanel& glass = add({0, 0, 100, 100});
    // The setting changes between the two adds, so the first mask must stay glass and the second
    // must be solid.
    model().setSolid(true);
    EXPECT_FALSE(glass.solid);
    EXPECT_FALSE(win(glass).glass->solid);
    MaskPanel& solid = add({200, 0, 100, 100});
    EXPECT_TRUE(solid.solid);
    EXPECT_TRUE(win(solid).glass->solid);
    EXPECT_FALSE(solid.tint);
    EXPECT_TRUE(controller->snapshot()[1].solid);
}

TEST_F(MaskCommands, DensityRecoloursEveryGlassMaskAndCoverExactly) {
    MaskPanel& glass = add({0, 0, 100, 100});
    model().setSolid(true);
    MaskPanel& solid = add({200, 0, 100, 100});
    sim::SimTint coverTint;
    // The controller gets the address of a local tint, which stands in for the tint of a cover.
    controller->coverTints.push_back(&coverTint);

    for (double density : {0.0, 0.63, 1.0}) {
        model().setDensity(density);
        controller->applyDensity();
        // Compared without tolerance at both ends and in between: density must reach the tint
        // unrounded.
        EXPECT_EQ(glass.tint->alpha(), density);
        EXPECT_EQ(coverTint.alpha(), density);
    }
    EXPECT_FALSE(solid.tint);
    EXPECT_FALSE(win(solid).tint());
    // The controller outlives this function, so the address of the local tint must leave its list
    // first.
    controller->coverTints.clear();
}

TEST_F(MaskCommands, EditModeSwitchesPointerHandlesAndKeepsTheUndoKeys) {
    add({0, 0, 100, 100});
    add({200, 0, 100, 100});
    // Nine seconds is past the eight-second undo window, so the refresh gives ⌘Z (key code 6 with
    // 0x100) back.
    sim.clock.advance(9); // the undo window of the last change is over
    controller->refreshUndoKeys();
    ASSERT_FALSE(sim.hotKeys.isRegistered(6, 0x100));

    setEditing(true);
    for (const auto& p : controller->masks) {
        EXPECT_FALSE(win(*p).ignoresMouseEvents());
        EXPECT_TRUE(p->handle->editing);
        EXPECT_FALSE(win(*p).draw().empty());
    }
    // The undo window is long over, so it is edit mode alone that holds the key now.
    EXPECT_TRUE(sim.hotKeys.isRegistered(6, 0x100));

    setEditing(false);
    for (const auto& p : controller->masks) {
        EXPECT_TRUE(win(*p).ignoresMouseEvents());
        EXPECT_FALSE(p->handle->editing);
    }
    EXPECT_FALSE(sim.hotKeys.isRegistered(6, 0x100));
}

TEST_F(MaskCommands, ClearClosesEveryMaskAndUndoBringsThemAllBack) {
    add({0, 0, 100, 100});
    model().setSolid(true);
    add({200, 0, 100, 100});
    // Set directly and therefore not a step of its own. Undo can bring it back only if clearing
    // records the list as it stands at that moment.
    controller->masks.back()->anchor = velmora::test::anchorTo(4);
    const Snapshot before = controller->snapshot();

    controller->runCommand(Command::clear);
    EXPECT_TRUE(controller->masks.empty());
    EXPECT_TRUE(sim.panels.open(PanelKind::mask).empty());
    EXPECT_EQ(model().count(), 0);
    EXPECT_EQ(model().message(), "Masks cleared — ⌘Z to undo");

    controller->undo();
    EXPECT_EQ(controller->snapshot(), before);
    EXPECT_EQ(model().count(), 2);
}

TEST_F(MaskCommands, ClearDoesNothingWithoutMasksOrWhileCovered) {
    model().setMessage("quiet");
    controller->clearMasks();
    EXPECT_TRUE(controller->undoStack.empty());
    EXPECT_EQ(model().message(), "quiet");

    add({0, 0, 100, 100});
    controller->isCovered = true;
    controller->clearMasks();
    EXPECT_EQ(controller->masks.size(), 1u);
    // The one entry comes from add(). A refused clear must not add another.
    EXPECT_EQ(controller->undoStack.size(), 1u);
}

TEST_F(MaskCommands, RemovingAMaskThatIsNoLongerListedRecordsNothing) {
    MaskPanel& mask = add({0, 0, 100, 100});
    // Keeps the removed panel alive, so that its pointer can be passed in a second time.
    std::shared_ptr<MaskPanel> kept = controller->masks.back();
    controller->removeMask(&mask);
    // One entry for the add and one for the removal.
    ASSERT_EQ(controller->undoStack.size(), 2u);
    model().setMessage("after");

    controller->removeMask(kept.get());
    controller->removeMask(nullptr);
    EXPECT_EQ(controller->undoStack.size(), 2u);
    EXPECT_EQ(model().message(), "after");
}
