#include "Fixture.h"
#include "windows/Windows.h"

#include <algorithm>

using namespace velmora;
using sim::SimWindowServer;

namespace {

constexpr double kScreenHeight = 900; // the simulated primary screen

// The controller with Mail's window 7 (pid 500) at (100, 400, 600, 400) in screen space.
class Tracking : public test::ControllerTest {
protected:
    const Rect mailFrame{100, 400, 600, 400};

    void SetUp() override {
        make();
        model().setController(controller.get());
        putWindow(7, mailFrame);
    }

    // Place window `id` (screen space) in the list: moved where it is, else added at the back,
    // or at the front when `front`.
    void putWindow(std::uint32_t id, const Rect& f, std::int32_t pid = 500, bool front = false) {
        const WindowEntry e = SimWindowServer::entry(id, pid, "Mail", f.x, kScreenHeight - (f.y + f.height),
                                                     f.width, f.height);
        auto& entries = sim.windowServer.entries;
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const WindowEntry& x) { return x.value(WindowKey::number).toUInt() == id; });
        if (it != entries.end())
            *it = e;
        else if (front)
            entries.insert(entries.begin(), e);
        else
            entries.push_back(e);
    }
    void removeWindow(std::uint32_t id) {
        std::erase_if(sim.windowServer.entries,
                      [&](const WindowEntry& x) { return x.value(WindowKey::number).toUInt() == id; });
    }
    // An accessibility window matching Mail's window 7.
    AXElement mailAx(const QString& title) {
        return sim.accessibility.addWindow(500, {Point{100, 100}, Size{600, 400}, title});
    }

    // A mask shown at `frame`, tied to the window under it as a new mask is.
    std::shared_ptr<MaskPanel> addMask(const Rect& frame) {
        auto p = std::make_shared<MaskPanel>(sim.panels.makePanel(PanelKind::mask, frame, controller->maskLevel()));
        p->orderFrontRegardless();
        p->size = frame.size();
        p->anchor = controller->attachToWindow(frame);
        controller->masks.push_back(p);
        model().setCount(static_cast<qint64>(controller->masks.size()));
        controller->updateTracking();
        return p;
    }
    static sim::SimPanel& simPanel(const std::shared_ptr<MaskPanel>& p) {
        return static_cast<sim::SimPanel&>(p->window());
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            const qint64 before = controller->trackTick;
            sim.clock.advance(1.0 / 60);
            ASSERT_EQ(controller->trackTick, before + 1) << "the tracking timer did not fire";
        }
    }
    // Tick until the counter's remainder by 60 is `r`.
    void tickTo(int r) {
        do
            tick();
        while (controller->trackTick % 60 != r);
    }
    std::vector<double> timers() const { return sim.clock.activeIntervals(); }
    const std::vector<double> trackTimer{1.0 / 60};
};

} // namespace

TEST_F(Tracking, MaskMovesWithItsWindowAndIsLeftAloneWhileStill) {
    const auto p = addMask({150, 500, 100, 100});
    ASSERT_TRUE(p->anchor);
    tick(3);
    EXPECT_EQ(p->frame(), Rect(150, 500, 100, 100));
    EXPECT_EQ(simPanel(p).frameSets, 0) << "the anchor must place the mask where it was drawn";

    putWindow(7, mailFrame.offsetBy(10, -5));
    tick();
    EXPECT_EQ(p->frame(), Rect(160, 495, 100, 100));

    // Nothing moves: no frame change and no re-ordering on later ticks.
    const auto order = simPanel(p).order;
    tick(10);
    EXPECT_EQ(simPanel(p).frameSets, 1);
    EXPECT_EQ(simPanel(p).order, order);
    EXPECT_TRUE(p->isVisible());
}

TEST_F(Tracking, ResizingKeepsPinnedDistancesCutsAndRestores) {
    const auto left = addMask({150, 500, 100, 100});  // 50 from the left edge
    const auto right = addMask({550, 500, 100, 100}); // 50 from the right edge
    ASSERT_FALSE(left->anchor->pinRight);
    ASSERT_TRUE(right->anchor->pinRight);

    putWindow(7, {100, 400, 700, 400}); // widened to the right
    tick();
    EXPECT_EQ(left->frame(), Rect(150, 500, 100, 100));
    EXPECT_EQ(right->frame(), Rect(650, 500, 100, 100));

    putWindow(7, {100, 400, 120, 400}); // x 100...220: both masks poke out
    tick();
    EXPECT_EQ(left->frame(), Rect(150, 500, 70, 100));
    EXPECT_EQ(right->frame(), Rect(100, 500, 70, 100));
    EXPECT_EQ(left->size, Size(100, 100));
    EXPECT_TRUE(left->isVisible());

    putWindow(7, mailFrame);
    tick();
    EXPECT_EQ(left->frame(), Rect(150, 500, 100, 100));
    EXPECT_EQ(right->frame(), Rect(550, 500, 100, 100));

    // So narrow that both masks lie wholly outside: hidden, frames left as they were.
    putWindow(7, {100, 400, 40, 400});
    tick();
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(right->isVisible());
    EXPECT_TRUE(left->trackedHidden);
    EXPECT_EQ(left->frame(), Rect(150, 500, 100, 100));

    putWindow(7, mailFrame);
    tick();
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(left->trackedHidden);
}

TEST_F(Tracking, AFrameThatComesOrGoesKeepsTheMaskOverTheWindowsContent) {
    const auto p = addMask({150, 500, 100, 100});
    // A window manager frames the window: the frame takes the window's old place, a title bar
    // pushes its content down (and a border in), inside bounds that grew.
    const Rect content{101, 378, 600, 400};
    putWindow(7, {100, 373, 602, 427});
    auto& entry = sim.windowServer.entries.front();
    entry.insert(WindowKey::contentBounds, QVariantMap{{"X", content.x},
                                                       {"Y", kScreenHeight - content.maxY()},
                                                       {"Width", content.width},
                                                       {"Height", content.height}});
    tick();
    EXPECT_EQ(p->frame(), Rect(151, 478, 100, 100));

    // The window manager goes and the content stays where it is: so does the mask.
    putWindow(7, content);
    tick();
    EXPECT_EQ(p->frame(), Rect(151, 478, 100, 100));
    EXPECT_TRUE(p->isVisible());
}

TEST_F(Tracking, MinimisedWindowHidesItsMaskUntilItReturns) {
    const auto p = addMask({150, 500, 100, 100});
    removeWindow(7);
    sim.windowServer.offScreen.insert(7);
    tick();
    EXPECT_FALSE(p->isVisible());
    tick(150); // the existence query has answered at least twice
    EXPECT_GE(sim.windowServer.existenceQueries, 2);
    EXPECT_EQ(controller->masks.size(), 1u);
    EXPECT_EQ(model().count(), 1);
    EXPECT_FALSE(p->isClosed());

    sim.windowServer.offScreen.clear();
    putWindow(7, mailFrame);
    tick();
    EXPECT_TRUE(p->isVisible());
}

TEST_F(Tracking, ClosedWindowHidesAtOnceAndClosesItsMaskAtTheNextSecond) {
    putWindow(8, {800, 100, 400, 300});
    const auto p = addMask({150, 500, 100, 100});
    const auto other = addMask({850, 150, 100, 100});
    ASSERT_EQ(other->anchor->windowID, 8u);
    controller->undoStack = {Snapshot{}};
    const QString message = model().message();

    tickTo(30);
    removeWindow(7);
    tick();
    EXPECT_FALSE(p->isVisible());
    tickTo(59);
    EXPECT_FALSE(p->isClosed());
    EXPECT_EQ(controller->masks.size(), 2u);
    EXPECT_EQ(sim.windowServer.existenceQueries, 0) << "asked only once a second";

    tick();
    EXPECT_TRUE(p->isClosed());
    ASSERT_EQ(controller->masks.size(), 1u);
    EXPECT_EQ(controller->masks[0], other);
    EXPECT_EQ(model().count(), 1);
    EXPECT_EQ(controller->undoStack, std::vector<Snapshot>{Snapshot{}});
    EXPECT_TRUE(controller->redoStack.empty());
    EXPECT_EQ(model().message(), message);
    EXPECT_EQ(timers(), trackTimer);

    // The last anchored mask goes: the timer stops with it.
    removeWindow(8);
    tick(60);
    EXPECT_TRUE(controller->masks.empty());
    EXPECT_EQ(model().count(), 0);
    EXPECT_TRUE(timers().empty());
}

TEST_F(Tracking, UnreadableWindowListHidesUntilTheExistenceQueryDecides) {
    const auto p = addMask({150, 500, 100, 100});
    sim.windowServer.listFails = true;
    tick(61);
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(p->isClosed()) << "the window still exists";
    sim.windowServer.listFails = false;
    tick();
    EXPECT_TRUE(p->isVisible());
}

TEST_F(Tracking, OnlyAWindowInFrontCoveringTheWholeMaskHidesIt) {
    const auto p = addMask({150, 500, 100, 100});
    struct Case {
        const char* what;
        Rect frame;
        bool front;
        bool hidden;
    };
    const Case cases[] = {
        {"in front, containing the mask", {120, 450, 200, 200}, true, true},
        {"in front, exactly the mask", {150, 500, 100, 100}, true, true},
        {"in front, covering part of it", {200, 450, 200, 200}, true, false},
        {"behind, containing the mask", {120, 450, 200, 200}, false, false},
    };
    for (const Case& c : cases) {
        putWindow(9, c.frame, 900, c.front);
        tick();
        EXPECT_EQ(p->isVisible(), !c.hidden) << c.what;
        EXPECT_EQ(p->trackedHidden, c.hidden) << c.what;
        removeWindow(9);
        tick();
        EXPECT_TRUE(p->isVisible()) << c.what << ", then gone";
    }
}

TEST_F(Tracking, TitleChangesHideAndShowTheMask) {
    const AXElement ax = mailAx("(3) Inbox");
    const auto p = addMask({150, 500, 100, 100});
    ASSERT_EQ(p->anchor->title, QString("Inbox"));
    auto setTitle = [&](std::optional<QString> t) { sim.accessibility.window(ax).title = std::move(t); };

    const struct {
        const char* title;
        bool visible;
    } steps[] = {{"(4) Inbox", true}, {"Sent", false}, {"Inbox", true}, {"● Inbox", true}, {"Inbox 2", false}};
    for (const auto& step : steps) {
        setTitle(QString(step.title));
        tick(2);
        EXPECT_EQ(p->isVisible(), step.visible) << step.title;
    }

    // Titles are read on every second tick, and the window is looked up once, then cached.
    const int reads = sim.accessibility.titleReads;
    const int lookups = sim.accessibility.windowQueries;
    tick(10);
    EXPECT_EQ(sim.accessibility.titleReads - reads, 5);
    EXPECT_EQ(sim.accessibility.windowQueries, lookups);

    // An unreadable title drops the cached element and keeps the tab state.
    setTitle(std::nullopt);
    tick(2);
    EXPECT_FALSE(p->axWindow);
    EXPECT_FALSE(p->isVisible());
    setTitle(QString("Inbox"));
    tick(2);
    EXPECT_EQ(p->axWindow, ax);
    EXPECT_TRUE(p->isVisible());

    // Access revoked: the last state stays until tabs are no longer followed.
    setTitle(QString("Sent"));
    tick(2);
    EXPECT_FALSE(p->isVisible());
    sim.accessibility.trusted = false;
    setTitle(QString("Inbox"));
    tick(4);
    EXPECT_FALSE(p->isVisible());
    model().setFollowTabs(false);
    tick();
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->anchor) << "turning tab following off keeps the ties";
}

TEST_F(Tracking, AnchorWithoutTitleNeverHidesForTabs) {
    const AXElement ax = mailAx("(7)");
    const auto p = addMask({150, 500, 100, 100});
    ASSERT_TRUE(p->anchor);
    ASSERT_FALSE(p->anchor->title);
    for (const char* t : {"Sent", "Inbox", ""}) {
        sim.accessibility.window(ax).title = QString(t);
        tick(2);
        EXPECT_TRUE(p->isVisible()) << t;
    }
    EXPECT_EQ(sim.accessibility.titleReads, 1) << "only the read made when the mask was tied";
}

TEST_F(Tracking, DraggedMaskIsLeftAlone) {
    const auto p = addMask({150, 500, 100, 100});
    p->dragging = true;
    putWindow(7, mailFrame.offsetBy(30, 0));
    tick();
    removeWindow(7);
    tick(60);
    EXPECT_EQ(p->frame(), Rect(150, 500, 100, 100));
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(p->isClosed());

    p->dragging = false;
    putWindow(7, mailFrame.offsetBy(30, 0));
    tick();
    EXPECT_EQ(p->frame(), Rect(180, 500, 100, 100));
}

TEST_F(Tracking, TimerRunsExactlyWhileSomeMaskHasAnAnchor) {
    controller->updateTracking();
    EXPECT_TRUE(timers().empty());
    addMask({1000, 100, 100, 100}); // no window there: a free mask
    EXPECT_TRUE(timers().empty());

    const auto p = addMask({150, 500, 100, 100});
    EXPECT_EQ(timers(), trackTimer);
    controller->updateTracking();
    EXPECT_EQ(timers(), trackTimer) << "never a second timer";

    // The anchor goes without a call to updateTracking: the next tick stops the timer itself.
    p->anchor.reset();
    tick();
    EXPECT_TRUE(timers().empty());
    const qint64 ticks = controller->trackTick;
    sim.clock.advance(1);
    EXPECT_EQ(controller->trackTick, ticks);

    p->anchor = controller->attachToWindow(p->frame());
    controller->updateTracking();
    EXPECT_EQ(timers(), trackTimer);
    tick();
}

TEST_F(Tracking, TimerDoesNothingOnceTheControllerIsGone) {
    addMask({150, 500, 100, 100});
    const int lists = sim.windowServer.listCalls;
    controller->masks.clear(); // the panels go with the controller's lists
    controller.reset();
    sim.clock.advance(1);
    EXPECT_EQ(sim.windowServer.listCalls, lists);
}

TEST_F(Tracking, TurningAttachmentOffUntiesRestoresAndStopsTheTimer) {
    putWindow(8, {800, 100, 400, 300});
    const auto cut = addMask({150, 500, 100, 100});
    const auto hidden = addMask({850, 150, 100, 100});
    const auto free = addMask({1300, 10, 50, 50});
    putWindow(7, {100, 400, 120, 400}); // cuts the first mask to 70 points
    removeWindow(8);                    // hides the second
    tick();
    ASSERT_EQ(cut->frame().width, 70);
    ASSERT_FALSE(hidden->isVisible());

    // The setting is on disk before any mask is untied.
    bool anchoredAtWrite = false;
    sim.defaults.onWrite = [&](const QString& key) {
        if (key == SettingsKey::attachToWindows)
            anchoredAtWrite = cut->anchor.has_value() && hidden->anchor.has_value();
    };
    model().setAttachToWindows(false);
    EXPECT_TRUE(anchoredAtWrite);
    EXPECT_EQ(sim.defaults.stored.value(SettingsKey::attachToWindows), QVariant(false));

    for (const auto& p : {cut, hidden}) {
        EXPECT_FALSE(p->anchor);
        EXPECT_FALSE(p->axWindow);
        EXPECT_FALSE(p->onOtherTab);
        EXPECT_FALSE(p->trackedHidden);
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(p->frame().size(), Size(100, 100));
    }
    EXPECT_EQ(cut->frame(), Rect(150, 500, 100, 100));
    EXPECT_EQ(free->frame(), Rect(1300, 10, 50, 50));
    EXPECT_TRUE(timers().empty());

    // On again: nothing is tied until a mask is made or edited.
    model().setAttachToWindows(true);
    EXPECT_FALSE(cut->anchor);
    EXPECT_TRUE(timers().empty());
}

TEST_F(Tracking, SettingsChangesAskForAccessOncePerRun) {
    sim.accessibility.trusted = false;
    model().setAttachToWindows(false);
    model().setFollowTabs(true);
    EXPECT_EQ(sim.accessibility.prompts, 0) << "not while attachment is off";
    model().setAttachToWindows(true);
    EXPECT_EQ(sim.accessibility.prompts, 1);
    model().setFollowTabs(true);
    addMask({150, 500, 100, 100});
    EXPECT_EQ(sim.accessibility.prompts, 1);

    sim.accessibility.trusted = true;
    controller->askedForAccessibility = false;
    model().setFollowTabs(true);
    EXPECT_EQ(sim.accessibility.prompts, 1) << "no prompt when access is there";
}

// A tied mask rides in its window's own native window; a drag takes it out (it may leave the
// window) and the edit's end ties it to the window it lands on; undo ties it back.
TEST_F(Tracking, MasksRideInTheirWindowExceptWhileDragged) {
    putWindow(9, {900, 400, 400, 300});
    controller->addMask({150, 500, 100, 100});
    const auto p = controller->masks.back();
    ASSERT_TRUE(p->anchor);
    EXPECT_EQ(simPanel(p).ties, std::vector<std::uint32_t>{7}) << "tied before it is first shown";

    controller->beginMaskEdit(*p);
    EXPECT_EQ(p->window().tiedWindow(), 0u);
    p->setFrame({950, 450, 100, 100});
    tick();
    EXPECT_EQ(p->window().tiedWindow(), 0u) << "a tick during the drag leaves it free";
    controller->endMaskEdit(*p);
    ASSERT_TRUE(p->anchor);
    EXPECT_EQ(p->window().tiedWindow(), 9u);

    controller->undo();
    EXPECT_EQ(p->window().tiedWindow(), 7u);
    EXPECT_EQ(p->frame(), Rect(150, 500, 100, 100));

    model().setAttachToWindows(false);
    EXPECT_EQ(p->window().tiedWindow(), 0u);
    EXPECT_EQ(simPanel(p).ties, (std::vector<std::uint32_t>{7, 0, 9, 7, 0}));
}

// A window server that announces its changes drives the tracking instead of the 60 Hz timer: the
// same story of moves, a cut, a minimise, a covering window, a tab change and a close ends the
// same way on both paths, and with news nothing runs between changes.
TEST_F(Tracking, AnnouncedChangesGiveWhatPollingGives) {
    struct Seen {
        Rect frame;
        bool visible;
        bool closed;
        qint64 count;
        bool operator==(const Seen&) const = default;
    };
    const AXElement ax = mailAx("Inbox");
    auto story = [&](bool announced) {
        sim.windowServer.announcesChanges = announced;
        sim.accessibility.window(ax).title = QString("Inbox");
        const auto p = addMask({150, 500, 100, 100});
        std::vector<Seen> seen;
        auto step = [&](const std::function<void()>& change) {
            change();
            if (announced)
                sim.windowServer.announce();
            sim.clock.advance(1.0); // a second: the polled path's existence check runs as well
            seen.push_back({p->frame(), p->isVisible(), p->isClosed(), model().count()});
        };
        step([&] { putWindow(7, mailFrame.offsetBy(40, -20)); });
        step([&] { putWindow(7, {140, 380, 80, 400}); }); // cuts the mask to 80 points
        step([&] { putWindow(7, mailFrame); });
        step([&] {
            removeWindow(7);
            sim.windowServer.offScreen.insert(7);
        }); // minimised
        step([&] {
            putWindow(7, mailFrame);
            sim.windowServer.offScreen.clear();
        });
        step([&] { putWindow(3, {120, 450, 300, 300}, 501, true); }); // in front, over all of it
        step([&] { removeWindow(3); });
        step([&] { sim.accessibility.window(ax).title = QString("Sent"); });
        step([&] { sim.accessibility.window(ax).title = QString("Inbox"); });
        step([&] { removeWindow(7); }); // closed
        return seen;
    };

    const std::vector<Seen> polled = story(false);
    make(); // a new controller and panels over the same desktop
    model().setController(controller.get());
    putWindow(7, mailFrame);
    const qint64 ticksBefore = controller->trackTick;
    const std::vector<Seen> announced = story(true);
    EXPECT_EQ(announced, polled);
    EXPECT_TRUE(timers().empty()) << "no tracking timer while the server announces changes";
    EXPECT_LT(controller->trackTick - ticksBefore, 30) << "runs only on news";
    ASSERT_EQ(polled.size(), 10u);
    EXPECT_TRUE(polled.back().closed);
}
