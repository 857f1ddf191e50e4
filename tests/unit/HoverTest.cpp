/*
 * Times how the panel opens and closes as the pointer comes and goes, on a simulated clock. A tick
 * every 0.07 s looks at the pointer: hoverDwell counts the ticks that find it on the strip, and
 * the second opens the panel; leaveAt is set once it has left an unpinned panel, which closes 0.35
 * s later. Tests place the pointer first and then advance the clock, since nothing happens between
 * ticks. The Hover and FirstLaunch tests run with the tick stopping when idle and with it always
 * on, and both must meet the same bounds.
 */
#include "Fixture.h"
#include "PrintGeometry.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace velmora;
using velmora::test::TickModes;

namespace {

// Fourteen steps make one tick. Measured times can be late by up to one step, which is why the
// upper bounds add kStep.
constexpr double kStep = 0.005;
// Larger than every upper bound, so a wait that ran out fails its EXPECT_LE; EXPECT_GE alone would
// let it through.
constexpr double kNever = std::numeric_limits<double>::infinity();
// The collapsed strip of the default 1440 x 900 screen is (630, 876, 180, 24).
constexpr Point kOnStrip{720, 890};
// Inside the 6-point margin around the strip, outside the strip itself.
constexpr Point kInMargin{627, 873};
constexpr Point kAway{100, 100};

class Hover : public TickModes {
protected:
    // The pointer is put away before the launch so that no early tick counts it as resting on the
    // strip. launchedAt is the zero point for the phases in afterTick.
    void SetUp() override {
        onboarded();
        sim.pointer.position = kAway;
        launch();
        launchedAt = sim.clock.now();
    }

    // Move on to `phase` seconds after a poll tick (they come every 0.07 s from the launch).
    void afterTick(double phase) {
        // Say 0.2 s have passed since the launch: that is 0.06 s into a tick. For phase 0.005 the
        // wait is -0.055, so one tick is added and 0.015 s remain, which ends at 0.215, or three
        // ticks and 0.005.
        const double since = std::fmod(sim.clock.now() - launchedAt, 0.07);
        double wait = phase - since;
        // A wait of zero, or a trace left by rounding, also becomes a full tick, so the clock
        // moves on with every call.
        if (wait < 1e-9)
            wait += 0.07;
        sim.clock.advance(wait);
    }

    // Advance in small steps until `done` holds; the time it took, or kNever within `limit`.
    double timeUntil(const std::function<bool()>& done, double limit = 3.0) {
        double elapsed = 0;
        // Tested before the first step, so 0 means the condition already held.
        while (!done()) {
            if (elapsed > limit)
                return kNever;
            sim.clock.advance(kStep);
            elapsed += kStep;
        }
        return elapsed;
    }
    bool open() { return model().expanded(); }
    bool closed() { return !model().expanded(); }

    void openByHover() {
        sim.pointer.position = kOnStrip;
        // Longer than two ticks, 0.14 s, so the panel opens whatever the phase at the start.
        sim.clock.advance(0.2);
        // A failing ASSERT leaves this helper only; the calling test runs on.
        ASSERT_TRUE(open());
        ASSERT_FALSE(model().pinned());
    }

    Date launchedAt = 0;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(, Hover, ::testing::Bool(), velmora::test::tickModeName);

// The count must not add up over passes: if it were not reset outside, the second pass would bring
// it to 2 and open the panel.
TEST_P(Hover, PassingOverTheStripForOneTickOpensNothing) {
    for (int pass = 0; pass < 3; ++pass) {
        sim.pointer.position = kOnStrip;
        sim.clock.advance(0.07); // exactly one tick sees it
        EXPECT_EQ(controller->hoverDwell, 1);
        sim.pointer.position = kAway;
        sim.clock.advance(0.07);
        EXPECT_EQ(controller->hoverDwell, 0) << "the next tick outside resets the count";
    }
    EXPECT_TRUE(closed());
}

TEST_P(Hover, RestingOnTheStripOpensOnTheSecondTick) {
    // Arrival at different moments between two ticks.
    for (double phase : {0.005, 0.035, 0.065}) {
        afterTick(phase);
        // The point is 3 left of the strip's edge at 630 and 3 below its edge at 876, so it tests
        // the margin in both directions.
        sim.pointer.position = kInMargin;
        // Arriving 0.005 s after a tick, the pointer is seen after 0.065 s and again after 0.135
        // s; arriving at 0.065, after 0.005 s and 0.075 s. The wait therefore lies between one and
        // two ticks.
        const double took = timeUntil([&] { return open(); });
        EXPECT_GE(took, 0.07 - kStep) << phase;
        EXPECT_LE(took, 0.14 + kStep) << phase;
        // It opens animated, to the open frame, which becomes the hit area at once.
        auto& window = static_cast<sim::SimPanel&>(controller->notch->window());
        ASSERT_FALSE(window.animations.empty());
        EXPECT_EQ(window.animations.back().first, controller->notchTarget);
        EXPECT_EQ(controller->notchTarget.width, 460);
        EXPECT_EQ(controller->hoverDwell, 0);

        controller->collapse();
        sim.pointer.position = kAway;
        // Gives several ticks the chance to see the pointer away, so that the next phase starts
        // with a closed panel and a count of zero.
        sim.clock.advance(0.5);
    }
}

TEST_P(Hover, AHeldButtonDefersOpeningUntilItsRelease) {
    sim.pointer.position = kOnStrip;
    sim.clock.advance(0.07);
    ASSERT_EQ(controller->hoverDwell, 1);
    sim.pointer.buttons = 1; // a window dragged past the notch
    // About 28 ticks pass with the button down, and they neither raise the count nor reset it.
    sim.clock.advance(2.0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(controller->hoverDwell, 1);
    sim.pointer.buttons = 0;
    sim.clock.advance(0.07);
    EXPECT_TRUE(open()) << "the count had reached 1: the next tick opens it";
}

TEST_P(Hover, LeavingAnUnpinnedPanelClosesItAfterTheDelay) {
    for (double phase : {0.005, 0.035, 0.065}) {
        openByHover();
        model().setPage(Page::settings);
        afterTick(phase);
        sim.pointer.position = kAway;
        // The tick that notices the leaving comes up to 0.07 s after it, and the 0.35 s start
        // there, hence at most 0.42 s. The 1e-9 absorbs rounding from adding up many small steps.
        const double took = timeUntil([&] { return closed(); });
        EXPECT_GE(took, 0.35 - 1e-9) << phase;
        EXPECT_LE(took, 0.42 + kStep) << phase;
        EXPECT_EQ(model().page(), Page::main) << "every collapse returns to the main page";
        EXPECT_FALSE(controller->leaveAt);
    }
}

TEST_P(Hover, APointerGoneWhereThePlatformCannotSeeHasLeftWhereverItWasLastSeen) {
    // Xwayland keeps reporting the last place it saw the pointer over an X window: the strip.
    openByHover();
    sim.pointer.isLocated = false; // the position stays on the strip
    EXPECT_LE(timeUntil([&] { return closed(); }), 0.42 + kStep);
    sim.clock.advance(1.0);
    EXPECT_TRUE(closed()) << "the stale position on the strip must not open it again";
    EXPECT_EQ(controller->hoverDwell, 0);

    // Back over the strip, seen again (its enter event is news of motion): it opens after the dwell.
    sim.pointer.isLocated = true;
    // Another point on the strip rather than the old one, so the position really changes and
    // counts as motion.
    sim.pointer.position = Point{730, 889};
    EXPECT_LE(timeUntil([&] { return open(); }), 0.14 + kStep);
}

TEST_P(Hover, ComingBackBeforeTheDelayCancelsTheClose) {
    openByHover();
    sim.pointer.position = kAway;
    // By now a tick has seen the pointer outside, after 0.07 s at the latest, but the close is not
    // due before 0.35 s, so leaveAt is set and the panel still open.
    sim.clock.advance(0.3);
    ASSERT_TRUE(controller->leaveAt);
    // Over the open panel, far from the strip: the hit area grew with the panel.
    sim.pointer.position = {720, 700};
    // One tick over the open panel is enough to clear leaveAt.
    sim.clock.advance(0.07);
    EXPECT_FALSE(controller->leaveAt);
    sim.clock.advance(2.0);
    EXPECT_TRUE(open());
    // Leaving again starts a full new delay.
    sim.pointer.position = kAway;
    // A close resumed from the first leaving would come far sooner than 0.35 s.
    const double took = timeUntil([&] { return closed(); });
    EXPECT_GE(took, 0.35 - 1e-9);
    EXPECT_LE(took, 0.42 + kStep);
}

TEST_P(Hover, AHeldButtonOrARecordingKeepsThePanelOpen) {
    struct Blocker {
        const char* name;
        std::function<void(bool)> set;
    };
    const Blocker blockers[] = {
        {"button held (a slider dragged out of the panel)", [&](bool on) { sim.pointer.buttons = on ? 1 : 0; }},
        {"shortcut being recorded",
         [&](bool on) { model().setRecording(on ? std::optional(Command::cover) : std::nullopt); }},
    };
    for (const Blocker& b : blockers) {
        openByHover();
        b.set(true);
        sim.pointer.position = kAway;
        sim.clock.advance(3.0);
        EXPECT_TRUE(open()) << b.name;
        // The delay does not even start while the blocker holds, so the full 0.35 s must follow
        // its end.
        EXPECT_FALSE(controller->leaveAt) << b.name;
        b.set(false);
        const double took = timeUntil([&] { return closed(); });
        EXPECT_GE(took, 0.35 - 1e-9) << b.name;
        EXPECT_LE(took, 0.42 + kStep) << b.name;
    }
}

TEST_P(Hover, ToggleConvertsToPinnedAndTheSecondToggleClosesForGood) {
    openByHover();
    // On a panel opened by hovering the toggle pins it instead of closing it.
    controller->togglePanel();
    EXPECT_TRUE(open());
    EXPECT_TRUE(model().pinned());
    sim.pointer.position = kAway;
    sim.clock.advance(3.0);
    EXPECT_TRUE(open()) << "a pinned panel never closes by itself";

    sim.pointer.position = kOnStrip;
    // Lets a tick see the pointer on the strip before the toggle closes the panel beneath it.
    sim.clock.advance(0.07);
    model().setPage(Page::settings);
    controller->togglePanel();
    EXPECT_TRUE(closed());
    EXPECT_FALSE(model().pinned());
    EXPECT_EQ(model().page(), Page::main);
    sim.clock.advance(3.0);
    EXPECT_TRUE(closed()) << "the pointer resting on the strip does not reopen it";

    sim.pointer.position = kAway;
    // A single tick that finds the pointer away is enough to allow hovering again.
    sim.clock.advance(0.07);
    sim.pointer.position = kOnStrip;
    sim.clock.advance(0.14);
    EXPECT_TRUE(open()) << "once the pointer has left, hovering works again";
}

TEST_P(Hover, WithHoverExpandOffOnlyTheToggleOpensButLeavingStillCloses) {
    openByHover();
    // Switched off while the panel is open: it governs opening only, and the close after leaving
    // still has to come.
    model().setHoverExpand(false);
    sim.pointer.position = kAway;
    EXPECT_LE(timeUntil([&] { return closed(); }), 0.42 + kStep);

    sim.pointer.position = kOnStrip;
    sim.clock.advance(3.0);
    EXPECT_TRUE(closed());
    controller->togglePanel();
    EXPECT_TRUE(open());
    EXPECT_TRUE(model().pinned());
}

TEST_P(Hover, DuringASelectionTheTickOnlyClosesTheUndoWindow) {
    // Puts a selection panel straight into the controller's list, which is enough to make it act
    // as if a selection were under way.
    controller->selectors.push_back(std::make_shared<OverlayPanel>(
        sim.panels.makePanel(PanelKind::selection, {0, 0, 1440, 900}, controller->selectionLevel())));
    controller->undoStack.push_back({});
    controller->openUndoWindow();
    ASSERT_TRUE(sim.hotKeys.isRegistered(6, 0x100));

    sim.pointer.position = kOnStrip;
    // Outlasts the 8 seconds of the undo window and gives well over a hundred ticks on the strip,
    // none of which may count towards opening.
    sim.clock.advance(9.0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(controller->hoverDwell, 0);
    EXPECT_FALSE(controller->undoWindowArmed);
    EXPECT_FALSE(sim.hotKeys.isRegistered(6, 0x100));
}

// Derives from TickModes and not from Hover, whose SetUp would mark the first launch as done and
// start the panel closed.
class FirstLaunch : public TickModes {};
INSTANTIATE_TEST_SUITE_P(, FirstLaunch, ::testing::Bool(), velmora::test::tickModeName);

TEST_P(FirstLaunch, ThePanelStaysOpenSixSecondsThenClosesByItself) {
    sim.pointer.position = kAway;
    launch();
    ASSERT_TRUE(model().expanded());
    const double took = [&] {
        double elapsed = 0;
        // The cap of 10 s ends the loop if the panel never closes; the upper bound below then
        // fails.
        while (model().expanded() && elapsed < 10) {
            sim.clock.advance(kStep);
            elapsed += kStep;
        }
        return elapsed;
    }();
    // The first tick at or after the hold schedules the close; it comes 0.35 to 0.42 s after that tick.
    EXPECT_GE(took, 6.0 + 0.35);
    // The first tick past the hold is the 86th, at 6.02 s, so the close is due near 6.37 s.
    EXPECT_LE(took, 6.0 + 0.07 + 0.42 + kStep);
    EXPECT_FALSE(model().expanded());
}

TEST_P(Hover, AfterLongStillnessComingToRestOnTheStripOpensAfterTheDwell) {
    struct Approach {
        const char* name;
        std::vector<Point> path; // one point every 0.02 s, the last one on the strip
    };
    const Approach approaches[] = {
        {"a jump", {kOnStrip}},
        {"a glide", {{400, 500}, {550, 700}, {650, 820}, {700, 860}, kOnStrip}},
    };
    for (const Approach& a : approaches) {
        // Long enough for the tick to go to sleep in the mode that stops it, so the motion that
        // follows has to wake it.
        sim.clock.advance(10.0);
        // Walks all points but the last, and none at all for the one-point jump. The last point
        // before the strip, (700, 860), is still below the margin, which begins at 870.
        for (size_t i = 0; i + 1 < a.path.size(); ++i) {
            sim.pointer.position = a.path[i];
            sim.clock.advance(0.02);
        }
        ASSERT_TRUE(closed()) << a.name;
        sim.pointer.position = a.path.back();
        const double took = timeUntil([&] { return open(); });
        // Timed from the arrival on the strip; opening sooner would mean that ticks during the
        // glide had counted.
        EXPECT_GE(took, 0.07 - kStep) << a.name;
        EXPECT_LE(took, 0.14 + kStep) << a.name;

        sim.pointer.position = kAway;
        EXPECT_LE(timeUntil([&] { return closed(); }), 0.42 + kStep) << a.name;
    }
}

TEST_P(Hover, APointerRestingOnTheStripWhenTheCoverGoesOpensNothingUntilItLeaves) {
    sim.pointer.position = kOnStrip;
    controller->toggleCover();
    ASSERT_TRUE(controller->isCovered);
    sim.clock.advance(10.0);
    controller->uncover();
    // Time for many ticks after the cover is gone; the resting pointer must not open the panel
    // even so.
    sim.clock.advance(10.0);
    EXPECT_TRUE(closed());

    sim.pointer.position = kAway;
    sim.clock.advance(0.5);
    sim.pointer.position = kOnStrip;
    EXPECT_LE(timeUntil([&] { return open(); }), 0.14 + kStep);
}

using Idle = velmora::test::ControllerTest;

TEST_F(Idle, AtRestNoTimerRunsAndTheHoverTickWaitsForThePointer) {
    onboarded();
    sim.pointer.position = kAway;
    launch();
    // The tick needs a moment to find that nothing can change before it stops.
    sim.clock.advance(1.0);
    EXPECT_EQ(sim.clock.activeTimers(), 0) << "panel closed, no masks, pointer still";
    EXPECT_TRUE(sim.pointer.watchingMotion());

    sim.pointer.position = {200, 200};
    // Setting the position reports the motion at once, so the tick is already running again
    // without any advance of the clock.
    EXPECT_FALSE(sim.pointer.watchingMotion()) << "motion is watched only while the tick sleeps";
    EXPECT_EQ(sim.clock.activeTimers(), 1);
    sim.clock.advance(1.0);
    EXPECT_EQ(sim.clock.activeTimers(), 0);

    // A free mask: the undo window ends by a single timer at its deadline, and no tracking runs.
    controller->addMask({100, 100, 300, 200});
    sim.clock.advance(1.0);
    // The hover tick has gone back to sleep in that second, which leaves only the timer of the
    // undo window.
    const std::vector<double> timers = sim.clock.activeIntervals();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_NEAR(timers[0], 8.0, 1e-6);
    // With the second above this makes 7.99 s, just short of the deadline; the next 0.02 s go past
    // it to 8.01.
    sim.clock.advance(6.99);
    EXPECT_TRUE(sim.hotKeys.isRegistered(6, 0x100));
    sim.clock.advance(0.02);
    EXPECT_FALSE(sim.hotKeys.isRegistered(6, 0x100)) << "the undo key goes at the end of its 8 seconds";
    EXPECT_EQ(sim.clock.activeTimers(), 0);

    // Resting on the closed strip keeps the tick, which may yet open the panel.
    sim.pointer.position = kOnStrip;
    // Even with opening by hover switched off, the pointer on the strip keeps the tick running, as
    // the only timer.
    model().setHoverExpand(false);
    sim.clock.advance(3.0);
    EXPECT_EQ(sim.clock.activeIntervals(), std::vector<double>{0.07});
}
