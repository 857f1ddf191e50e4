#include "platform/x11/glass/BlurSignals.h"

#include <gtest/gtest.h>

namespace velmora::x11::glass {
namespace {

// Glass relies on the compositor's blur only while all three say so; any one missing means our
// own frost.
TEST(BlurSignals, ActiveOnlyWhenCompositorAnnouncementAndEffectAllSaySo) {
    struct Case {
        bool compositor, announced, effectLoaded, active;
    };
    const Case cases[] = {
        {true, true, true, true},
        {false, true, true, false}, // KWin suspended compositing, or exited:
                                    // its effects look loaded
        {true, false, true, false}, // another compositor holds the screen
        {true, true, false, false}, // the effect switched off: the announcement lingers for a while
        {false, false, true, false},
        {false, true, false, false},
        {true, false, false, false},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        const BlurSignals seen{c.compositor, c.announced, c.effectLoaded};
        EXPECT_EQ(seen.active(), c.active) << "compositor " << c.compositor << ", announced " << c.announced
                                           << ", loaded " << c.effectLoaded;
    }
}

// KWin's answer arrives after the question: one asked before a loss was seen must not bring the
// blur back, though it may still confirm that the effect is gone.
TEST(BlurSignals, AnAnswerAskedBeforeALossCannotUndoIt) {
    EXPECT_TRUE(acceptEffectAnswer(true, 3, 3));
    EXPECT_FALSE(acceptEffectAnswer(true, 2, 3));
    EXPECT_TRUE(acceptEffectAnswer(false, 2, 3));
    EXPECT_TRUE(acceptEffectAnswer(false, 3, 3));
}

} // namespace
} // namespace velmora::x11::glass
