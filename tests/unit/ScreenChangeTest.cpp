#include "MaskSupport.h"

using namespace velmora;

namespace {

// The primary (0, 0, 1440, 900) with a 24-point menu bar, and a second screen to its right.
class ScreenChange : public velmora::test::MaskTest {
protected:
    void SetUp() override {
        sim.screens.list = {sim::SimScreens::plain({0, 0, 1440, 900}), sim::SimScreens::plain({1440, 0, 1920, 1080}, 0)};
        MaskTest::SetUp();
    }
    void unplugSecond() { sim.screens.set({sim::SimScreens::plain({0, 0, 1440, 900})}); }
};

} // namespace

TEST_F(ScreenChange, StrandedFreeMasksComeBackToTheMainScreenShrunkToFit) {
    struct Case {
        Rect before, after;
    };
    // The main screen's visible frame is (0, 0, 1440, 876): centre (720, 438).
    const Case cases[] = {
        {{2000, 100, 300, 200}, {570, 338, 300, 200}},       // stranded
        {{1500, 0, 1800, 1000}, {0, 0, 1440, 876}},          // stranded and larger than the screen
        {{1440, 100, 100, 100}, {670, 388, 100, 100}},       // touching the main screen's edge only
        {{1400, 100, 200, 100}, {1400, 100, 200, 100}},      // still partly on the main screen
        {{-50, -50, 100, 100}, {-50, -50, 100, 100}},        // partly off every screen, but visible
    };
    for (const Case& c : cases)
        add(c.before);
    const size_t undoDepth = controller->undoStack.size();
    const QString message = model().message();

    unplugSecond();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(controller->masks[i]->frame(), cases[i].after) << i;
    // Moving them back is no change of the user's: nothing to undo, nothing said.
    EXPECT_EQ(controller->undoStack.size(), undoDepth);
    EXPECT_EQ(model().message(), message);
}

TEST_F(ScreenChange, AnchoredMasksAreNeverMovedByIt) {
    MaskPanel& anchored = add({2000, 100, 300, 200});
    anchored.anchor = velmora::test::anchorTo(9);
    unplugSecond();
    EXPECT_EQ(anchored.frame(), Rect(2000, 100, 300, 200));
}

TEST_F(ScreenChange, WithNoScreenMasksStayWhereTheyAre) {
    MaskPanel& mask = add({2000, 100, 300, 200});
    sim.screens.set({});
    EXPECT_EQ(mask.frame(), Rect(2000, 100, 300, 200));
    sim.screens.set({sim::SimScreens::plain({0, 0, 1440, 900})});
    EXPECT_EQ(mask.frame(), Rect(570, 338, 300, 200));
}
