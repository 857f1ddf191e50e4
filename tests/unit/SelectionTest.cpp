/*
 * Covers choosing an area to hide by dragging over full-screen overlays. beginSelection puts one
 * overlay on each screen and takes Escape as a hot key; a press, drag and release on an overlay
 * yields a rectangle that becomes a mask if it is large enough. Release, Escape, clearing the
 * masks and a change of screens all end the selection, which must remove the overlays and the hot
 * key together. The tests drive the simulated panels with points in screen space and read the
 * results from the controller's masks and the recorded drawing calls.
 */
#include "MaskSupport.h"
#include "masks/SelectionView.h"

using namespace velmora;
using sim::CanvasCall;

namespace {

// Two screens side by side: the primary (0, 0, 1440, 900) and a second one to its right.
class Selection : public velmora::test::MaskTest {
protected:
    void SetUp() override {
        // Replaced before the base fixture sets up, so that what it builds already finds both
        // screens.
        sim.screens.list = {sim::SimScreens::plain({0, 0, 1440, 900}), sim::SimScreens::plain({1440, 0, 1920, 1080}, 0)};
        MaskTest::SetUp();
    }

    std::vector<sim::SimPanel*> overlays() const {
        std::vector<sim::SimPanel*> out;
        // Follows the order of the selectors, which is that of the screens: index 0 is the primary
        // and index 1 the second. Each beginSelection makes new overlays, so the list has to be
        // fetched again after it.
        for (const auto& o : controller->selectors)
            out.push_back(&win(*o));
        return out;
    }

    // Press at `from` and release at `to` on one overlay, both in screen space.
    void drag(sim::SimPanel& overlay, Point from, Point to) {
        // The release repeats the last dragged point, so the rectangle is spanned by `from` and
        // `to` alone.
        overlay.mouseDown(from);
        overlay.mouseDragged(to);
        overlay.mouseUp(to);
    }

    bool selecting() const {
        // True if either half is left over. A false result thus proves that the overlays are gone
        // and Escape has been given back.
        return !controller->selectors.empty() || sim.hotKeys.isRegistered(53, 0);
    }
};

} // namespace

TEST_F(Selection, OneOverlayPerScreenAboveTheMasksAndEscapeBecomesAHotKey) {
    // x = 2000 lies on the second screen, which spans 1440 to 3360.
    sim.pointer.position = {2000, 500};
    controller->beginSelection();

    const auto shown = overlays();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->frame(), Rect(0, 0, 1440, 900));
    EXPECT_EQ(shown[1]->frame(), Rect(1440, 0, 1920, 1080));
    for (sim::SimPanel* o : shown) {
        EXPECT_EQ(o->kind(), PanelKind::selection);
        EXPECT_EQ(o->level(), sim::SimPanels::kPopUpMenuLevel + 3);
        EXPECT_TRUE(o->isVisible());
        EXPECT_FALSE(o->ignoresMouseEvents());
        ASSERT_TRUE(o->view());
        EXPECT_EQ(o->view()->cursor(), CursorShape::crosshair);
    }
    // The overlay under the pointer takes the keyboard.
    EXPECT_EQ(sim.panels.keyPanel(), shown[1]);
    EXPECT_EQ(sim.hotKeys.idFor(53, 0), kEscapeHotKeyID);
    EXPECT_EQ(controller->keys.current().at(kEscapeHotKeyID).label, "⎋");
}

TEST_F(Selection, OnlyARectangleOfTwelveByTwelveOrMoreBecomesAMask) {
    struct Case {
        Point from, to;
        std::optional<Rect> mask;
    };
    // Both sides must reach 12, and 12 itself counts. 100 to 111.9 is 11.9, too little even with
    // the other side at 200. A drag towards smaller coordinates is normalised: (300, 300) to (200,
    // 250) gives origin (200, 250) and size 100 x 50.
    const Case cases[] = {
        {{100, 100}, {100, 100}, std::nullopt},  // a plain click
        {{100, 100}, {111.9, 300}, std::nullopt},
        {{100, 100}, {300, 111.9}, std::nullopt},
        {{100, 100}, {112, 112}, Rect(100, 100, 12, 12)},
        {{300, 300}, {200, 250}, Rect(200, 250, 100, 50)},  // dragged up and to the left
    };
    for (const Case& c : cases) {
        controller->beginSelection();
        // Masks from earlier cases stay, so each case is measured against the count just before
        // its drag.
        const size_t before = controller->masks.size();
        drag(*overlays()[0], c.from, c.to);
        EXPECT_FALSE(selecting()) << "the selection ends either way";
        if (c.mask) {
            // Stops here if no mask was made, since back() below needs one.
            ASSERT_EQ(controller->masks.size(), before + 1);
            EXPECT_EQ(controller->masks.back()->frame(), *c.mask);
            EXPECT_EQ(model().message(), "Area hidden — ⌘Z to undo");
        } else {
            EXPECT_EQ(controller->masks.size(), before) << c.to.x << ", " << c.to.y;
        }
    }
}

TEST_F(Selection, TheRectangleIsCutAtItsScreensEdgeAndPlacedInScreenSpace) {
    struct Case {
        int overlay;
        Point from, to;
        Rect mask;
    };
    // The second screen ends at x = 3360 and y = 0, so 3000 to 3500 is cut to 360 wide and 100
    // down to -50 to 100 high. On the primary, 1400 to 1600 is cut at 1440, leaving 40; the part
    // over the neighbouring screen is dropped, not carried on there.
    const Case cases[] = {
        // Overlay (100, 200, 300, 150) on the screen that starts at x = 1440.
        {1, {1540, 200}, {1840, 350}, {1540, 200, 300, 150}},
        // Past the bottom-right corner of the second screen.
        {1, {3000, 100}, {3500, -50}, {3000, 0, 360, 100}},
        // From the primary onto the second screen: cut at the primary's right edge.
        {0, {1400, 500}, {1600, 400}, {1400, 400, 40, 100}},
    };
    for (const Case& c : cases) {
        controller->beginSelection();
        drag(*overlays()[static_cast<size_t>(c.overlay)], c.from, c.to);
        ASSERT_FALSE(controller->masks.empty());
        EXPECT_EQ(controller->masks.back()->frame(), c.mask);
    }
}

TEST_F(Selection, RunningTheCommandAgainReplacesTheOverlays) {
    controller->beginSelection();
    // Kept across the restart to check the old overlays afterwards, which relies on the simulation
    // keeping closed panels alive.
    const auto first = overlays();
    const int registrations = sim.hotKeys.registrations;
    // Running the command during a selection starts afresh; it doesn't act as a cancel.
    controller->runCommand(Command::blurArea);
    for (sim::SimPanel* o : first)
        EXPECT_TRUE(o->isClosed());
    ASSERT_EQ(controller->selectors.size(), 2u);
    for (sim::SimPanel* o : overlays())
        EXPECT_TRUE(o->isVisible());
    // The Escape key was dropped and taken again.
    EXPECT_EQ(sim.hotKeys.registrations, registrations + 1);
    // The count rose by exactly one, so the commands' own hot keys weren't registered again.
    EXPECT_TRUE(sim.hotKeys.isRegistered(53, 0));
}

TEST_F(Selection, NothingStartsWhileCovered) {
    // Sets the flag directly, so the refusal is tested without the other effects of covering the
    // screens.
    controller->isCovered = true;
    controller->beginSelection();
    EXPECT_FALSE(selecting());
    EXPECT_TRUE(sim.panels.open(PanelKind::selection).empty());
}

TEST_F(Selection, EscapeEndsTheSelectionAndOtherKeysAreSwallowed) {
    sim.pointer.position = {200, 200};
    controller->beginSelection();
    sim::SimPanel& key = *overlays()[0];
    // True means that the overlay handled the key, so it goes no further, yet the selection
    // carries on.
    EXPECT_TRUE(key.keyDown({18, 0, QStringLiteral("1")}));
    EXPECT_TRUE(selecting());
    // No characters come with this event: Escape is recognised by its key code 53 alone.
    EXPECT_TRUE(key.keyDown({53, 0, std::nullopt}));
    EXPECT_FALSE(selecting());
    EXPECT_TRUE(key.isClosed());

    // With the pointer on no screen no overlay is key; the hot key still ends it.
    sim.pointer.position = {-500, -500};
    controller->beginSelection();
    EXPECT_EQ(sim.panels.keyPanel(), nullptr);
    EXPECT_TRUE(sim.hotKeys.press(53, 0));
    EXPECT_FALSE(selecting());
}

TEST_F(Selection, ClearAndScreenChangesEndASelection) {
    controller->beginSelection();
    controller->clearMasks();
    EXPECT_FALSE(selecting());
    EXPECT_TRUE(controller->undoStack.empty()); // nothing to clear: no history, no message

    controller->beginSelection();
    // The overlays were sized for the old set of screens, so the selection ends instead of being
    // fitted to the new one.
    sim.screens.set({sim::SimScreens::plain({0, 0, 1440, 900})});
    EXPECT_FALSE(selecting());
    EXPECT_TRUE(sim.panels.open(PanelKind::selection).empty());
}

TEST_F(Selection, WithoutScreensOnlyTheHotKeyIsTaken) {
    sim.screens.list.clear();
    controller->beginSelection();
    EXPECT_TRUE(controller->selectors.empty());
    // The selection counts as started even with nothing to draw on, and the hot key is then the
    // way out of it.
    EXPECT_TRUE(sim.hotKeys.isRegistered(53, 0));
    sim.hotKeys.press(53, 0);
    EXPECT_FALSE(selecting());
}

TEST_F(Selection, TheOverlayDrawsTheWashTheSelectionAndTheHint) {
    controller->beginSelection();
    sim::SimPanel& overlay = *overlays()[0];

    // Before a press there are two calls, the wash over the whole overlay and the hint.
    const auto idle = overlay.draw();
    ASSERT_EQ(idle.size(), 2u);
    EXPECT_EQ(idle[0].kind, CanvasCall::fillRect);
    EXPECT_EQ(idle[0].rect, Rect(0, 0, 1440, 900));
    EXPECT_EQ(idle[0].color, Color::black(0.12));
    EXPECT_EQ(idle[1].kind, CanvasCall::drawText);

    overlay.mouseDown({100, 100});
    // Read after the press, so the increase below has to come from the drag asking for a redraw.
    const int shown = overlay.displayCount;
    overlay.mouseDragged({300, 250});
    EXPECT_GT(overlay.displayCount, shown);
    const auto calls = overlay.draw();
    // The order is the painting order: wash, selection fill, outline, and the hint last so that
    // nothing covers it. The rectangle runs from 100 to 300 and 100 to 250, hence 200 x 150.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, CanvasCall::fillRect);
    EXPECT_EQ(calls[1].kind, CanvasCall::fillRoundedRect);
    EXPECT_EQ(calls[1].rect, Rect(100, 100, 200, 150));
    EXPECT_EQ(calls[1].radius, 6);
    EXPECT_EQ(calls[1].color, Color::white(0.15));
    EXPECT_EQ(calls[2].kind, CanvasCall::strokeRoundedRect);
    EXPECT_EQ(calls[2].rect, Rect(100, 100, 200, 150));
    EXPECT_EQ(calls[2].radius, 6);
    EXPECT_EQ(calls[2].color, Color::white());
    EXPECT_EQ(calls[2].width, 1.5);
    const CanvasCall& hint = calls[3];
    EXPECT_EQ(hint.kind, CanvasCall::drawText);
    EXPECT_EQ(hint.text, "Drag to hide an area  •  Esc to cancel");
    EXPECT_EQ(hint.from, Point(30, 40));
    EXPECT_EQ(hint.color, Color::white());
    EXPECT_EQ(hint.pointSize, 18);
    EXPECT_TRUE(hint.medium);
}

TEST_F(Selection, ADragWithoutAPressChangesNothing) {
    controller->beginSelection();
    sim::SimPanel& overlay = *overlays()[0];
    overlay.mouseDragged({300, 300});
    // Still the two idle calls: without a starting point there is no rectangle to draw.
    EXPECT_EQ(overlay.draw().size(), 2u);
    // The release makes no mask but ends the selection all the same.
    overlay.mouseUp({300, 300});
    EXPECT_TRUE(controller->masks.empty());
    EXPECT_FALSE(selecting());
}
