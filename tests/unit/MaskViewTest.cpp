/*
 * Drives single masks through simulated mouse events and checks how they move, resize, close and
 * draw. In edit mode a press picks one of three drags by where it lands: close near the top-left
 * corner, resize near the bottom-right corner, and move elsewhere. Moves and resizes open an edit
 * at the press and record it at the release, while a close acts only at the release. Screen
 * coordinates have y growing upwards, so a mask's top edge is its y plus its height. Outside edit
 * mode the window lets the pointer through and the view draws nothing.
 */
#include "MaskSupport.h"

using namespace velmora;
using sim::CanvasCall;

using MaskViewTest = velmora::test::MaskTest;

TEST_F(MaskViewTest, APanelIsBuiltAsAMaskAtItsLevelAndLetsThePointerThrough) {
    MaskPanel& mask = add({100, 100, 200, 150});
    sim::SimPanel& w = win(mask);
    EXPECT_EQ(w.kind(), PanelKind::mask);
    EXPECT_EQ(w.level(), sim::SimPanels::kPopUpMenuLevel + 1);
    EXPECT_EQ(w.frame(), Rect(100, 100, 200, 150));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.ignoresMouseEvents());
    ASSERT_TRUE(w.glass);
    EXPECT_FALSE(w.glass->solid);
    EXPECT_TRUE(w.glass->rounded);
    // The mask refers to the window's own tint, so a density change made through the mask shows on
    // screen.
    EXPECT_EQ(mask.tint, w.tint());
    EXPECT_EQ(mask.tint->alpha(), 0.2);
    EXPECT_EQ(w.view(), mask.handle);
    EXPECT_EQ(mask.size, Size(200, 150));
    EXPECT_TRUE(w.draw().empty()); // outside edit mode the view is fully transparent

    // A mask never takes the keyboard.
    w.makeKey();
    EXPECT_FALSE(w.isKey());
}

TEST_F(MaskViewTest, MovingFollowsThePointerFromThePressWithoutClamping) {
    setEditing(true);
    MaskPanel& mask = add({100, 100, 200, 150});
    sim::SimPanel& w = win(mask);
    w.mouseDown({200, 170});
    EXPECT_TRUE(mask.dragging);
    EXPECT_TRUE(controller->editStart);
    w.mouseDragged({230, 140});
    // The pointer went 30 right and 30 down from the press, so the origin goes from (100, 100) to
    // (130, 70).
    EXPECT_EQ(mask.frame(), Rect(130, 70, 200, 150));
    // Each step is measured from the press, not from the last step.
    w.mouseDragged({-2000, -1000});
    // From the press this is -2200 and -1170. Positions outside the screen are accepted as they
    // are.
    EXPECT_EQ(mask.frame(), Rect(-2100, -1070, 200, 150));
    w.mouseDragged({250, 190});
    w.mouseUp({250, 190});
    EXPECT_EQ(mask.frame(), Rect(150, 120, 200, 150));
    EXPECT_FALSE(mask.dragging);
    EXPECT_EQ(model().message(), "Mask adjusted — ⌘Z to undo");

    controller->undo();
    // One undo takes back the whole drag, whatever the number of steps in it, and reuses the same
    // panel.
    EXPECT_EQ(mask.frame(), Rect(100, 100, 200, 150));
}

TEST_F(MaskViewTest, ResizingKeepsTheTopLeftCornerAndTheMinimumSize) {
    struct Case {
        double dx, dy;
        Rect expected;
    };
    // Mask (100, 100, 200, 150): top-left corner (100, 250). Press in the bottom-right handle.
    const Case cases[] = {
        {50, -20, {100, 80, 250, 170}},
        {-30, 40, {100, 140, 170, 110}},
        {-500, 500, {100, 220, 40, 30}},  // never below 40 x 30
        {-159.5, 0, {100, 100, 40.5, 150}},
        {0, 119.5, {100, 219.5, 200, 30.5}},
    };
    setEditing(true);
    // In the first case the width grows by 50 to 250, and the bottom edge drops by 20 to y = 80,
    // which makes the height 170. In the third the size stops at 40 x 30, so y becomes 250 - 30 =
    // 220. The last two end just above a minimum, at 40.5 and 30.5, and must not be rounded to it.
    for (const Case& c : cases) {
        // Each pass adds a mask on top of the earlier ones. The events go straight to its own
        // window, so the overlap does not matter.
        MaskPanel& mask = add({100, 100, 200, 150});
        sim::SimPanel& w = win(mask);
        const Point press{290, 105};
        w.mouseDown(press);
        w.mouseDragged({press.x + c.dx, press.y + c.dy});
        EXPECT_EQ(mask.frame(), c.expected) << c.dx << ", " << c.dy;
        EXPECT_EQ(mask.frame().maxY(), 250);
        w.mouseUp({press.x + c.dx, press.y + c.dy});
        // Must follow the window, because an anchored mask is recorded with this size.
        EXPECT_EQ(mask.size, c.expected.size());
    }
}

TEST_F(MaskViewTest, TheCloseButtonRemovesOnlyOnAReleaseInsideIt) {
    setEditing(true);
    MaskPanel& mask = add({100, 100, 200, 150});
    sim::SimPanel& w = win(mask);
    // Taken after the add, so that only what the button does is counted.
    const size_t undoDepth = controller->undoStack.size();
    const Point button{100 + 10, 100 + 150 - 10};

    w.mouseDown(button);
    EXPECT_EQ(mask.handle->drag, Drag::close);
    EXPECT_FALSE(controller->editStart); // no edit begins
    EXPECT_FALSE(mask.dragging);
    // A drag that began on the button must not move the mask, however far the pointer goes.
    w.mouseDragged({button.x + 80, button.y - 60});
    EXPECT_EQ(mask.frame(), Rect(100, 100, 200, 150));
    w.mouseUp({button.x + 80, button.y - 60}); // released outside: cancelled
    EXPECT_EQ(controller->masks.size(), 1u);
    EXPECT_EQ(controller->undoStack.size(), undoDepth);
    checkListsMatchScreen();

    w.mouseDown(button);
    // The release is at (25, 145) in the mask. The drawn circle ends at y = 144, but the button
    // area reaches 4 further on each side, from (2, 120) to (30, 148).
    w.mouseUp({button.x + 15, button.y + 5}); // still inside the grown button area
    EXPECT_TRUE(controller->masks.empty());
    // w can still be used here because closedPanels holds the panel until the main queue runs.
    EXPECT_TRUE(w.isClosed());
    EXPECT_EQ(controller->undoStack.size(), undoDepth + 1);
    EXPECT_EQ(model().message(), "Mask removed — ⌘Z to undo");

    // The closed panel outlives the event that closed it, then goes.
    EXPECT_FALSE(controller->closedPanels.empty());
    sim.clock.runMainQueue();
    EXPECT_TRUE(controller->closedPanels.empty());
}

TEST_F(MaskViewTest, OnTheSmallestMaskThePressSharedByBothAreasCloses) {
    setEditing(true);
    MaskPanel& mask = add({500, 500, 40, 30});
    // (20, 5) lies in the close area (2, 0, 28, 28) and in the resize area (16, 0, 24, 24).
    win(mask).mouseDown({520, 505});
    EXPECT_EQ(mask.handle->drag, Drag::close);
    win(mask).mouseUp({520, 505});
    EXPECT_TRUE(controller->masks.empty());
}

TEST_F(MaskViewTest, RightClickRemovesOnlyInEditMode) {
    MaskPanel& mask = add({100, 100, 200, 150});
    // Outside edit mode the pointer passes through; the view itself ignores it too.
    win(mask).rightMouseDown({150, 150});
    // The first point is in view coordinates and the second on screen. Calling the view directly
    // goes round the window, which would have dropped the event.
    mask.handle->rightMouseDown({{50, 50}, {150, 150}});
    mask.handle->mouseDown({{50, 50}, {150, 150}});
    EXPECT_EQ(mask.handle->drag, Drag::none);
    EXPECT_EQ(controller->masks.size(), 1u);

    setEditing(true);
    win(mask).rightMouseDown({150, 150});
    EXPECT_TRUE(controller->masks.empty());
    EXPECT_EQ(model().message(), "Mask removed — ⌘Z to undo");
}

TEST_F(MaskViewTest, EditModeOffMidDragStopsFollowingButTheReleaseEndsTheEdit) {
    setEditing(true);
    MaskPanel& mask = add({100, 100, 200, 150});
    sim::SimPanel& w = win(mask);
    w.mouseDown({200, 170});
    // Moves the mask by 20 to x = 120, so there is a real change to record at the release.
    w.mouseDragged({220, 170});
    setEditing(false);
    EXPECT_TRUE(w.ignoresMouseEvents());
    // Followed from the press, this point would move the mask by (200, 230).
    mask.handle->mouseDragged({{0, 0}, {400, 400}}); // even if an event gets through
    EXPECT_EQ(mask.frame(), Rect(120, 100, 200, 150));
    // The release must still finish the edit although edit mode is off, or editStart and the
    // dragging flag would stay set.
    w.mouseUp({400, 400});
    EXPECT_FALSE(controller->editStart);
    EXPECT_FALSE(mask.dragging);
    EXPECT_EQ(model().message(), "Mask adjusted — ⌘Z to undo");
}

TEST_F(MaskViewTest, EditModeDrawsOutlineHandleAndCloseButton) {
    setEditing(true);
    MaskPanel& mask = add({100, 100, 200, 150});
    const Color purple = Color::systemPurple();
    EXPECT_EQ(purple, (Color{191 / 255.0, 90 / 255.0, 242 / 255.0, 1}));

    const std::vector<CanvasCall> calls = win(mask).draw();
    // The order is the painting order: outline, resize dot, close disc, then the two strokes of
    // the cross, which must come after the disc to be seen.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].kind, CanvasCall::strokeRoundedRect);
    // Inset by 1, half the line width of 2, so the stroke stays inside the 200 x 150 view.
    EXPECT_EQ(calls[0].rect, Rect(1, 1, 198, 148));
    EXPECT_EQ(calls[0].radius, 14);
    EXPECT_EQ(calls[0].width, 2);
    EXPECT_EQ(calls[0].color, purple);
    EXPECT_EQ(calls[1].kind, CanvasCall::fillOval);
    EXPECT_EQ(calls[1].rect, Rect(183, 5, 12, 12));
    EXPECT_EQ(calls[1].color, purple);
    EXPECT_EQ(calls[2].kind, CanvasCall::fillOval);
    // 6 from the left and top edges: 150 - 6 - 20 = 124. The cross runs from 12 to 20 and from 130
    // to 138, centred on the disc at (16, 134).
    EXPECT_EQ(calls[2].rect, Rect(6, 124, 20, 20));
    EXPECT_EQ(calls[2].color, purple);
    const std::pair<Point, Point> lines[] = {{{12, 130}, {20, 138}}, {{12, 138}, {20, 130}}};
    for (int i = 0; i < 2; ++i) {
        const CanvasCall& line = calls[3 + i];
        EXPECT_EQ(line.kind, CanvasCall::strokeLine);
        EXPECT_EQ(line.from, lines[i].first);
        EXPECT_EQ(line.to, lines[i].second);
        EXPECT_EQ(line.color, Color::white());
        EXPECT_EQ(line.width, 1.6);
    }

    // Switching edit mode redraws the view.
    const int shown = win(mask).displayCount;
    setEditing(false);
    // Only an increase is asked for, so the view may request more than one redraw.
    EXPECT_GT(win(mask).displayCount, shown);
    EXPECT_TRUE(win(mask).draw().empty());
}

TEST_F(MaskViewTest, ActionsDoNothingOnceTheControllerIsGone) {
    setEditing(true);
    MaskPanel& mask = add({100, 100, 200, 150});
    // Keep the panel: the controller's list goes with it.
    std::shared_ptr<MaskPanel> kept = controller->masks.back();
    // kept holds the panel, so mask stays valid. Edit mode was on, so the view does handle these
    // events and must cope without a controller.
    controller.reset();
    kept->handle->mouseDown({{100, 75}, {200, 175}});
    kept->handle->mouseUp({{100, 75}, {200, 175}});
    kept->handle->rightMouseDown({{100, 75}, {200, 175}});
    EXPECT_EQ(mask.frame(), Rect(100, 100, 200, 150));
}
