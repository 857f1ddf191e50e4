/*
 * Checks how a mask gets tied to another application's window, from the single helpers up to the
 * controller. The first tests call makeAnchor, accessibilityWindow and normalizedTitle directly
 * with hand-made values. The Attach tests then run Controller::attachToWindow over a simulated
 * window server and accessibility service, which takes the helpers in sequence: window lookup,
 * trust check, title read, anchor. A test that changes a stored setting calls make() again before
 * it uses the controller.
 */
#include "Fixture.h"
#include "windows/Windows.h"

using namespace velmora;
using sim::SimAccessibility;
using sim::SimWindowServer;

namespace {
// One rectangle serves as frame, cgFrame and content, so the expected distances can be read
// straight off the numbers without flipping the y axis.
Info window(const Rect& frame) {
    return {7, 500, "Mail", frame, frame, frame};
}
} // namespace

TEST(MakeAnchor, PinsTheNearerEdgesWithEqualGapsToLeftAndTop) {
    const Rect w{100, 100, 600, 400}; // x 100..700, y 100..500
    struct Case {
        const char* what;
        Rect mask;
        bool pinRight, pinBottom;
        double dx, dy;
    };
    // The centred mask has gaps of 350 - 100 = 250 on the left and 700 - 450 = 250 on the right,
    // and the tie goes left. Shifting it by 0.25 moves the two gaps in opposite directions, to
    // 250.25 and 249.75, hence the difference of 0.5. Past an edge the gap turns negative and is
    // still the smaller one, so the crossed edge is pinned. Quarters are exact in binary, which is
    // why the distances can be compared for plain equality.
    const Case cases[] = {
        {"centred", {350, 250, 100, 100}, false, false, 250, 150},
        {"0.5 nearer the right", {350.25, 250, 100, 100}, true, false, 249.75, 150},
        {"0.5 nearer the left", {349.75, 250, 100, 100}, false, false, 249.75, 150},
        {"0.5 nearer the bottom", {350, 249.75, 100, 100}, false, true, 250, 149.75},
        {"hanging 20 past the left edge", {80, 300, 100, 100}, false, false, -20, 100},
        {"hanging 20 past the bottom edge", {300, 80, 100, 100}, false, true, 200, -20},
        {"top-right corner", {650, 470, 40, 20}, true, false, 10, 10},
    };
    for (const Case& c : cases) {
        const WindowAnchor a = makeAnchor(window(w), c.mask, QString("Inbox"));
        EXPECT_EQ(a.pinRight, c.pinRight) << c.what;
        EXPECT_EQ(a.pinBottom, c.pinBottom) << c.what;
        EXPECT_EQ(a.dx, c.dx) << c.what;
        EXPECT_EQ(a.dy, c.dy) << c.what;
        EXPECT_EQ(a.windowID, 7u);
        EXPECT_EQ(a.pid, 500);
        EXPECT_EQ(a.appName, "Mail");
        EXPECT_EQ(a.title, QString("Inbox"));
    }
}

TEST(WindowAnchorEquality, ComparesEveryField) {
    const WindowAnchor a = makeAnchor(window({0, 0, 600, 400}), {10, 10, 50, 50}, QString("Inbox"));
    WindowAnchor b = a;
    EXPECT_EQ(a, b);
    b.title.reset();
    EXPECT_NE(a, b);
    b = a;
    // dy is 10 here, and a double still tells 10 from 10 + 1e-9, so this fails if equality ever
    // gains a tolerance. b is copied from a again before each further change, so one field alone
    // explains each inequality.
    b.dy += 1e-9;
    EXPECT_NE(a, b);
    b = a;
    b.appName = "Other";
    EXPECT_NE(a, b);
}

TEST(AccessibilityWindow, MatchesStrictlyWithinThreePointsOnAllFour) {
    const Rect r{100, 50, 600, 400};
    struct Case {
        const char* what;
        Point position;
        Size size;
        bool matches;
    };
    // The four differences are tested separately, so a window off by 2.9 in all of them still
    // matches. Offsets of 3 between whole numbers are exact in a double and land right on the
    // strict limit.
    const Case cases[] = {
        {"exact", {100, 50}, {600, 400}, true},
        {"x off by 2.9", {102.9, 50}, {600, 400}, true},
        {"x off by 3.0", {103, 50}, {600, 400}, false},
        {"x off by -3.0", {97, 50}, {600, 400}, false},
        {"y off by -2.9", {100, 47.1}, {600, 400}, true},
        {"y off by 3.0", {100, 53}, {600, 400}, false},
        {"width off by 3.0", {100, 50}, {603, 400}, false},
        {"height off by -3.0", {100, 50}, {600, 397}, false},
        {"all off by 2.9", {102.9, 52.9}, {602.9, 402.9}, true},
    };
    for (const Case& c : cases) {
        SimAccessibility ax;
        const AXElement e = ax.addWindow(500, {c.position, c.size, QString("t")});
        const auto found = Windows::accessibilityWindow(ax, 500, r);
        EXPECT_EQ(found.has_value(), c.matches) << c.what;
        if (found) {
            EXPECT_EQ(*found, e) << c.what;
        }
        // Holds for the mismatches too, because the timeout goes out with the request for the
        // window list, before any comparison.
        EXPECT_EQ(ax.lastTimeout, 0.1);
    }
}

TEST(AccessibilityWindow, SkipsUnreadableElementsAndTakesTheFirstMatch) {
    const Rect r{100, 50, 600, 400};
    SimAccessibility ax;
    ax.addWindow(500, {std::nullopt, Size{600, 400}, {}});         // no position
    ax.addWindow(500, {Point{100, 50}, std::nullopt, {}});         // no size
    ax.addWindow(500, {Point{400, 50}, Size{600, 400}, {}});        // elsewhere
    // One point off on both axes and still the answer: the search stops at the first element
    // within tolerance instead of looking for the closest.
    const AXElement first = ax.addWindow(500, {Point{101, 51}, Size{600, 400}, {}});
    ax.addWindow(500, {Point{100, 50}, Size{600, 400}, {}});        // exact, but later
    ax.addWindow(501, {Point{100, 50}, Size{600, 400}, {}});        // another process
    EXPECT_EQ(Windows::accessibilityWindow(ax, 500, r), first);

    EXPECT_FALSE(Windows::accessibilityWindow(ax, 502, r)); // no windows at all
    // The same process and windows gave a match above, so the empty result comes from the failure
    // alone.
    ax.failingPids.insert(500);
    EXPECT_FALSE(Windows::accessibilityWindow(ax, 500, r));
}

TEST(NormalizedTitle, TrimsBadgesAndMarks) {
    // The badge pattern is anchored at the start and applied once: "(3)(4) Inbox" loses only
    // "(3)", and the "(2)" ending "Report (2)" stays. "(+3)" stays because a digit must follow the
    // bracket.
    const std::pair<QString, QString> cases[] = {
        {"  (12) Inbox ", "Inbox"},
        {"(99+)Chat", "Chat"},
        {"● Notes ✱", "Notes"},
        {"Report (2)", "Report (2)"},
        {"(7)", ""},
        {"\n\t(3)  Inbox\r\n", "Inbox"},
        {"(+3) Inbox", "(+3) Inbox"},
        {"((3) Inbox", "((3) Inbox"},
        {"(3)(4) Inbox", "(4) Inbox"},
        {"◆•Draft•◆", "Draft"},
        // The badge is taken off before the marks: behind a mark it stays.
        {"• (3) Inbox", "(3) Inbox"},
        // Unicode digits and spaces: Arabic-Indic and full-width digits, no-break, em and
        // ideographic spaces, line and paragraph separators.
        {QString::fromUtf16(u"(\u0663\u0664)\u00A0Inbox"), "Inbox"},
        {QString::fromUtf16(u"(\uFF15)\u3000Inbox"), "Inbox"},
        {QString::fromUtf16(u"\u2003Inbox\u2028\u2029"), "Inbox"},
        {QString::fromUtf16(u"\u2022\u00A0Notes\u00A0\u25CF"), "Notes"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Windows::normalizedTitle(in), out) << in.toStdString();
}

namespace {

// The controller over one window of "Mail" (pid 500) at (100, 100, 600, 400) in top-left space,
// that is (100, 400, 600, 400) on the 900-point-high primary screen.
class Attach : public test::ControllerTest {
protected:
    const Rect windowFrame{100, 400, 600, 400};
    // Lies wholly inside windowFrame with its mid-point at (200, 550), so the 60 % overlap rule is
    // met.
    const Rect mask{150, 500, 100, 100};

    void SetUp() override {
        sim.windowServer.entries = {SimWindowServer::entry(7, 500, "Mail", 100, 100, 600, 400)};
        make();
    }
    // Position and size equal the window's cgFrame, so accessibilityWindow matches it when the pid
    // agrees.
    AXElement addAxWindow(std::int32_t pid, std::optional<QString> title) {
        return sim.accessibility.addWindow(pid, {Point{100, 100}, Size{600, 400}, std::move(title)});
    }
};

} // namespace

TEST_F(Attach, AnchorCarriesTheNormalisedTitle) {
    addAxWindow(500, QString("(3) Inbox"));
    const auto a = controller->attachToWindow(mask);
    ASSERT_TRUE(a);
    // The gaps are 50 on the left, 200 at the top and 100 at the bottom, so both anchors pin left
    // and bottom.
    EXPECT_EQ(*a, makeAnchor({7, 500, "Mail", windowFrame, {100, 100, 600, 400}, windowFrame}, mask,
                             QString("Inbox")));
    EXPECT_EQ(sim.accessibility.prompts, 0);
}

TEST_F(Attach, NoTitleWhenItCannotBeReadOrNormalisesToNothing) {
    struct Case {
        const char* what;
        std::function<void(std::int32_t pid)> setUp;
    };
    const Case cases[] = {
        {"title is only a badge", [&](std::int32_t pid) { addAxWindow(pid, QString("(7)")); }},
        {"window has no title", [&](std::int32_t pid) { addAxWindow(pid, std::nullopt); }},
        {"no accessibility window matches",
         [&](std::int32_t pid) { sim.accessibility.addWindow(pid, {Point{110, 100}, Size{600, 400}, QString("Inbox")}); }},
        {"the application does not answer",
         [&](std::int32_t pid) {
             addAxWindow(pid, QString("Inbox"));
             sim.accessibility.failingPids.insert(pid);
         }},
    };
    std::int32_t pid = 600;
    for (const Case& c : cases) {
        // Under a shared pid, a window added by an earlier case would match first and hide what
        // the later case sets up.
        ++pid; // a process of its own for each case
        sim.windowServer.entries = {SimWindowServer::entry(7, pid, "Mail", 100, 100, 600, 400)};
        c.setUp(pid);
        const auto a = controller->attachToWindow(mask);
        ASSERT_TRUE(a) << c.what;
        EXPECT_FALSE(a->title) << c.what;
        EXPECT_EQ(a->pid, pid) << c.what;
    }
}

TEST_F(Attach, NothingWhenOffOrNoWindowQualifies) {
    // Shows that this mask does attach by default, so the refusals below come from what each step
    // changes.
    EXPECT_TRUE(controller->attachToWindow(mask));
    // Off: the window list is not even read.
    sim.defaults.stored.insert(SettingsKey::attachToWindows, false);
    make();
    // Read after make(), so only calls made by the attach itself can raise the count.
    const int calls = sim.windowServer.listCalls;
    EXPECT_FALSE(controller->attachToWindow(mask));
    EXPECT_EQ(sim.windowServer.listCalls, calls);

    sim.defaults.stored.remove(SettingsKey::attachToWindows);
    make();
    // The mid-point (1050, 150) lies right of the window's edge at x = 700.
    EXPECT_FALSE(controller->attachToWindow({1000, 100, 100, 100})) << "no window there";
    // Our own windows never count.
    sim.windowServer.entries = {SimWindowServer::entry(7, 4242, "Velmora", 100, 100, 600, 400)};
    EXPECT_FALSE(controller->attachToWindow(mask));
}

TEST_F(Attach, WithoutAccessAsksOncePerRunAndMakesUntitledAnchors) {
    addAxWindow(500, QString("Inbox"));
    sim.accessibility.trusted = false;
    for (int i = 0; i < 3; ++i) {
        const auto a = controller->attachToWindow(mask);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->title);
    }
    EXPECT_EQ(sim.accessibility.prompts, 1);
    EXPECT_TRUE(controller->askedForAccessibility);
    // Without trust the attach goes to the prompt branch and skips the element lookup.
    EXPECT_EQ(sim.accessibility.windowQueries, 0);

    // Access granted later takes effect at the next attach.
    sim.accessibility.trusted = true;
    // The flag limits only the prompt; trust is queried afresh on each attach that follows tabs.
    EXPECT_EQ(controller->attachToWindow(mask)->title, QString("Inbox"));
}

TEST_F(Attach, TabFollowingOffMakesNoAccessibilityRequest) {
    addAxWindow(500, QString("Inbox"));
    sim.defaults.stored.insert(SettingsKey::followTabs, false);
    make();
    // The setting is checked before trust, so even the untrusted round must not prompt.
    for (bool trusted : {true, false}) {
        sim.accessibility.trusted = trusted;
        const auto a = controller->attachToWindow(mask);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->title);
    }
    EXPECT_EQ(sim.accessibility.windowQueries, 0);
    EXPECT_EQ(sim.accessibility.titleReads, 0);
    EXPECT_EQ(sim.accessibility.prompts, 0);
}
