/*
 * Raises and removes the covers on the simulated platform and checks what a user would see at each
 * stage. SetUp puts two screens in place before any launch; each test then launches the
 * controller, raises the covers with toggleCover and mostly goes on through a cover's button, as a
 * user would. The controller's own lists are compared with the panels the simulation holds, so a
 * panel that is open but forgotten shows up. With authentication on, a click starts a prompt, and
 * its answer takes effect only once the main queue has run. Tests that change the screens also
 * look at the state after every single panel change, not just at the end.
 */
#include "Fixture.h"
#include "PrintGeometry.h"

#include <string>

using namespace velmora;
using velmora::test::ControllerTest;

namespace {

const Screen kLeft = sim::SimScreens::plain({0, 0, 1440, 900});
// Starts where kLeft ends, at x 1440, and spans y 100 to 900, so the tops line up while the 100
// points below it belong to no screen.
const Screen kRight = sim::SimScreens::plain({1440, 100, 1280, 800}, 0);
// Spans y -768 to 0 and so touches kLeft's lower edge from below, since y grows upwards here.
const Screen kBelow = sim::SimScreens::plain({0, -768, 1024, 768}, 0);
// The level covers have whenever no prompt is open; while one is open they are expected at level 3
// instead.
constexpr int kCoverLevel = sim::SimPanels::kPopUpMenuLevel + 4;

class Cover : public ControllerTest {
protected:
    // Screens must be listed before launch(), and the onboarded mark keeps the panel from starting
    // open, which would disturb the checks on expanded().
    void SetUp() override {
        onboarded();
        sim.screens.list = {kLeft, kRight};
    }

    // The screens' covers, each with its button (the desktop beyond the screens has buttonless ones).
    std::vector<sim::SimPanel*> covers() {
        // Built afresh on each call from the visible panels, so call it again after a click or a
        // screen change to see the new set.
        std::vector<sim::SimPanel*> withButton;
        for (sim::SimPanel* p : sim.panels.visible(PanelKind::cover))
            if (!p->buttons().empty())
                withButton.push_back(p);
        return withButton;
    }
    sim::SimPanel& notchWindow() { return static_cast<sim::SimPanel&>(controller->notch->window()); }
    const sim::SimButton& button(sim::SimPanel* cover) {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. front() still needs one button, which holds for panels taken from covers().
        EXPECT_EQ(cover->buttons().size(), 1u);
        return *cover->buttons().front();
    }
    // Whether some visible cover hides the whole of `screen`.
    bool isHidden(const Screen& screen) {
        // One cover must contain the whole screen by itself; two covers hiding half each would not
        // count.
        for (sim::SimPanel* p : covers())
            if (p->frame().contains(screen.frame))
                return true;
        return false;
    }
};

} // namespace

TEST_F(Cover, EveryScreenGetsACoverAndOneButtonRevealsThemAll) {
    launch();
    controller->toggleCover();
    EXPECT_TRUE(controller->isCovered);
    // ASSERT, because the next lines index the list. The covers stand in the order of the screens.
    ASSERT_EQ(controller->covers.size(), 2u);
    EXPECT_EQ(controller->covers[0]->frame(), kLeft.frame);
    EXPECT_EQ(controller->covers[1]->frame(), kRight.frame);
    for (sim::SimPanel* p : covers()) {
        EXPECT_EQ(p->level(), kCoverLevel);
        EXPECT_EQ(button(p).title(), "Reveal screen");
        ASSERT_TRUE(p->glass);
        EXPECT_FALSE(p->glass->rounded);
    }
    EXPECT_FALSE(notchWindow().isVisible());

    // The button of the last cover is clicked, yet both covers must go: a reveal is for all
    // screens, not for the one clicked.
    button(covers().back()).click();
    EXPECT_FALSE(controller->isCovered);
    EXPECT_TRUE(covers().empty());
    // covers() sees only visible panels with a button; this also catches panels that were hidden
    // but left open, and the buttonless ones.
    EXPECT_TRUE(sim.panels.open(PanelKind::cover).empty());
    EXPECT_TRUE(controller->covers.empty());
    EXPECT_TRUE(controller->coverTints.empty());
    EXPECT_TRUE(notchWindow().isVisible());
}

TEST_F(Cover, TheLookAndTitleAreFixedWhenRaised) {
    struct Case {
        bool solid, authentication;
        const char* title;
        bool tinted;
    };
    for (Case c : {Case{false, false, "Reveal screen", true}, Case{true, true, "Authenticate to reveal", false}}) {
        launch();
        // All three settings come before toggleCover, because the covers take their look and title
        // at the moment they are raised.
        model().setSolid(c.solid);
        model().setDensity(0.6);
        model().setAuthentication(c.authentication);
        controller->toggleCover();
        model().setAuthentication(!c.authentication); // changes what a click does, not the title
        // Every cover panel of glass has its tint, the buttonless ones beyond the screens as well.
        ASSERT_EQ(controller->coverTints.size(), c.tinted ? sim.panels.visible(PanelKind::cover).size() : 0u);
        for (TintLayer* tint : controller->coverTints)
            EXPECT_EQ(tint->alpha(), 0.6);
        for (sim::SimPanel* p : covers()) {
            EXPECT_EQ(button(p).title(), c.title);
            EXPECT_EQ(p->glass->solid, c.solid);
        }
        // Assigning a new unique_ptr builds the new controller before the old one is destroyed.
        // Resetting first keeps two controllers from sharing the simulation on the next pass.
        controller.reset();
    }
}

TEST_F(Cover, CoveringClosesThePanelAndStopsEverythingElse) {
    launch();
    // An empty entry is enough to give the undo command something to act on.
    controller->undoStack.push_back({});
    controller->togglePanel();
    model().setPage(Page::settings);
    // The undo key has to be held at this point, or finding it gone after the cover is raised
    // would prove nothing.
    ASSERT_TRUE(sim.hotKeys.isRegistered(6, 0x100));
    controller->startRecording(Command::blurArea);

    controller->toggleCover();
    EXPECT_EQ(model().recording(), std::nullopt);
    EXPECT_EQ(sim.keyMonitor.installed(), 0);
    EXPECT_FALSE(model().expanded());
    EXPECT_FALSE(model().pinned());
    EXPECT_EQ(model().page(), Page::main);
    EXPECT_FALSE(sim.hotKeys.isRegistered(6, 0x100));

    // The cover command again, the toggle and hovering change nothing.
    const auto before = sim.panels.all();
    controller->toggleCover();
    controller->togglePanel();
    // A point on the collapsed strip. Two seconds are about 28 ticks, where two would normally
    // open the panel.
    sim.pointer.position = {720, 890};
    sim.clock.advance(2.0);
    EXPECT_EQ(sim.panels.all(), before);
    EXPECT_EQ(covers().size(), 2u);
    EXPECT_FALSE(model().expanded());
    EXPECT_FALSE(notchWindow().isVisible());
}

TEST_F(Cover, AfterTheRevealThePanelWaitsForThePointerToLeave) {
    launch();
    sim.pointer.position = {720, 890}; // resting on the strip the whole time
    controller->toggleCover();
    sim.clock.advance(1.0);
    button(covers().front()).click();
    // Far longer than the two ticks a hover needs, so the panel stays shut because the pointer has
    // not left since the reveal.
    sim.clock.advance(2.0);
    EXPECT_FALSE(model().expanded());

    sim.pointer.position = {100, 100};
    // One tick of 0.07 s sees the pointer away, which makes hovering count again; the 0.14 s below
    // are the two ticks that then open the panel.
    sim.clock.advance(0.07);
    sim.pointer.position = {720, 890};
    sim.clock.advance(0.14);
    EXPECT_TRUE(model().expanded());
}

TEST_F(Cover, ACancelledPromptPutsTheCoversBackAndTheButtonWorksAgain) {
    launch();
    model().setAuthentication(true);
    controller->toggleCover();
    // The click does not uncover: it starts one evaluation, sets authBusy and lowers the covers so
    // that the prompt is not hidden behind them.
    button(covers().front()).click();
    EXPECT_TRUE(controller->authBusy);
    EXPECT_EQ(sim.authenticator.evaluations, 1);
    EXPECT_EQ(sim.authenticator.lastReason, "reveal your Velmora-covered workspace");
    for (const auto& p : controller->covers)
        EXPECT_EQ(p->level(), 3);

    button(covers().back()).click(); // ignored while the prompt is open
    EXPECT_EQ(sim.authenticator.evaluations, 1);

    sim.authenticator.answer(false);
    EXPECT_TRUE(controller->authBusy) << "the answer is handled on the main thread only";
    // The answer only queues work. Until the main queue runs, authBusy stays set and further
    // clicks are still ignored.
    sim.clock.runMainQueue();
    EXPECT_FALSE(controller->authBusy);
    EXPECT_TRUE(controller->isCovered);
    for (sim::SimPanel* p : covers())
        EXPECT_EQ(p->level(), kCoverLevel);
    EXPECT_EQ(covers().size(), 2u);

    // Shows that the cancel cleared authBusy: the count goes from 1 to 2, where the click during
    // the prompt had left it at 1.
    button(covers().front()).click();
    EXPECT_EQ(sim.authenticator.evaluations, 2);
    sim.authenticator.answer(true);
    sim.clock.runMainQueue();
    EXPECT_FALSE(controller->isCovered);
    EXPECT_TRUE(covers().empty());
    EXPECT_TRUE(notchWindow().isVisible());
}

TEST_F(Cover, WithoutAWayToAuthenticateTheCoverGoesAndTheMessageSaysWhy) {
    launch();
    model().setAuthentication(true);
    sim.authenticator.available = false;
    controller->toggleCover();
    // With no means to authenticate, the click uncovers at once and starts no evaluation, so no
    // answer and no main queue run are needed here.
    button(covers().front()).click();
    EXPECT_FALSE(controller->isCovered);
    EXPECT_TRUE(covers().empty());
    EXPECT_EQ(sim.authenticator.evaluations, 0);
    EXPECT_EQ(model().message(), "Authentication unavailable on this computer");
    EXPECT_FALSE(model().expanded()) << "a message never opens the panel";
}

TEST_F(Cover, AScreenChangeNeverUncoversAScreen) {
    struct Case {
        const char* name;
        std::vector<Screen> before, after;
    };
    const Case cases[] = {
        {"a screen unplugged", {kLeft, kRight}, {kLeft}},
        {"a screen plugged in", {kLeft}, {kLeft, kBelow}},
        {"the primary changes", {kLeft, kRight}, {kRight, kLeft}},
    };
    for (const Case& c : cases) {
        sim.screens.list = c.before;
        launch();
        controller->toggleCover();
        // The screens present both before and after. Only these can be required to stay hidden
        // throughout: in the second case kBelow is left out, as it has no cover until one is made
        // for it.
        std::vector<Screen> kept;
        for (const Screen& s : c.after)
            if (std::find(c.before.begin(), c.before.end(), s) != c.before.end())
                kept.push_back(s);
        int checks = 0;
        // Called during the change, so it sees the states in between, such as an old cover closed
        // before its replacement is up.
        sim.panels.onChange = [&] {
            ++checks;
            for (const Screen& s : kept)
                EXPECT_TRUE(isHidden(s)) << c.name << ": a screen showed through during the change";
            EXPECT_FALSE(notchWindow().isVisible()) << c.name;
        };
        sim.screens.set(c.after);
        // Must be cleared before the click below, which closes the covers on purpose and would
        // fail the check; the callback also refers to locals of this pass.
        sim.panels.onChange = nullptr;
        // Without this the test would pass unnoticed if the callback never ran.
        EXPECT_GT(checks, 0) << c.name;

        EXPECT_TRUE(controller->isCovered) << c.name;
        EXPECT_EQ(covers().size(), c.after.size()) << c.name;
        ASSERT_EQ(controller->covers.size(), c.after.size()) << c.name;
        // Each glass panel has one tint, whether it covers a screen or fills the desktop beside
        // them, so stale tints of replaced covers would break the sum.
        ASSERT_EQ(controller->coverTints.size(), controller->covers.size() + controller->coverFill.size()) << c.name;
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(controller->covers[i]->frame(), c.after[i].frame) << c.name;
        button(covers().front()).click();
        EXPECT_TRUE(sim.panels.open(PanelKind::cover).empty()) << c.name;
        controller.reset();
    }
}

TEST_F(Cover, NoPartOfTheDesktopShowsWhileCoveredThroughScreenChanges) {
    // A desktop wider than its one output split in two monitors, one of them removed; displays of
    // different heights; a monitor added beside them.
    const Rect desktop{0, 0, 1920, 1080};
    const Screen left = sim::SimScreens::plain({0, 0, 960, 1080});
    const Screen right = sim::SimScreens::plain({960, 0, 960, 1080}, 0);
    // Spans y 280 to 1080, which leaves x 960 to 1920 below y 280 without a screen, to be hidden
    // by fill.
    const Screen shortRight = sim::SimScreens::plain({960, 280, 960, 800}, 0);
    struct Case {
        const char* name;
        std::vector<Screen> before, after;
    };
    const Case cases[] = {
        {"a monitor removed from a shared output", {left, right}, {left}},
        {"a monitor made shorter", {left, right}, {left, shortRight}},
        {"the remaining monitor split again", {left}, {left, shortRight}},
    };
    for (const Case& c : cases) {
        sim.screens.desktop = desktop;
        sim.screens.list = c.before;
        launch();
        controller->toggleCover();
        // Every 8th point of the desktop lies under some visible cover.
        auto bare = [&] {
            // Starting at 4 with steps of 8 gives 240 by 135 points, none of them on a screen edge
            // such as x 960. The first bare point is returned so that a failure names the place;
            // an empty text means all are hidden.
            for (double x = 4; x < desktop.width; x += 8)
                for (double y = 4; y < desktop.height; y += 8) {
                    bool hidden = false;
                    for (sim::SimPanel* p : sim.panels.visible(PanelKind::cover))
                        hidden = hidden || p->frame().contains(Point{x, y});
                    if (!hidden)
                        return std::to_string(x) + "," + std::to_string(y) + " shows";
                }
            return std::string();
        };
        EXPECT_EQ(bare(), "") << c.name << ": before the change";
        int checks = 0;
        sim.panels.onChange = [&] {
            ++checks;
            EXPECT_EQ(bare(), "") << c.name << ": during the change";
        };
        sim.screens.set(c.after);
        sim.panels.onChange = nullptr;
        EXPECT_GT(checks, 0) << c.name;
        EXPECT_EQ(bare(), "") << c.name << ": after the change";

        // One cover with its button per screen, over the screen, above the fill.
        ASSERT_EQ(covers().size(), c.after.size()) << c.name;
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(controller->covers[i]->frame(), c.after[i].frame) << c.name;
        for (sim::SimPanel* p : sim.panels.visible(PanelKind::cover)) {
            // Fill and screen covers share one level, so the level does not keep fill from lying
            // over a button. The check below does, by allowing no overlap with a screen.
            EXPECT_EQ(p->level(), kCoverLevel) << c.name;
            if (!p->buttons().empty())
                continue;
            for (const Screen& screen : c.after)
                EXPECT_FALSE(p->frame().intersects(screen.frame)) << c.name << ": fill over a screen";
        }
        button(covers().front()).click();
        EXPECT_TRUE(sim.panels.open(PanelKind::cover).empty()) << c.name;
        controller.reset();
    }
}

TEST_F(Cover, CoversRaisedWhileThePromptIsOpenWaitBelowIt) {
    launch();
    model().setAuthentication(true);
    controller->toggleCover();
    button(covers().front()).click();
    // The third screen arrives in the middle of a prompt, so its cover has to start at the lowered
    // level, or it would come up above the prompt.
    sim.screens.set({kLeft, kRight, kBelow});
    ASSERT_EQ(controller->covers.size(), 3u);
    for (const auto& p : controller->covers)
        EXPECT_EQ(p->level(), 3);

    sim.authenticator.answer(false);
    // The cancel raises every cover in the list, including the one that did not exist when the
    // prompt opened.
    sim.clock.runMainQueue();
    for (const auto& p : controller->covers)
        EXPECT_EQ(p->level(), kCoverLevel);
}

TEST_F(Cover, AnAnswerAfterTheControllerIsGoneIsDropped) {
    launch();
    model().setAuthentication(true);
    controller->toggleCover();
    button(covers().front()).click();
    ASSERT_TRUE(sim.authenticator.pending());
    // The controller goes after the prompt has started and before it is answered, so the pending
    // answer outlives the object it was meant for. Destroying it also closes the covers, as
    // checked last.
    controller.reset();
    sim.authenticator.answer(true);
    sim.clock.runMainQueue(); // must not touch the freed controller
    EXPECT_TRUE(sim.panels.open(PanelKind::cover).empty());
}
