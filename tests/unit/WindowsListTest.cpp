#include "platform/sim/SimServices.h"
#include "platform/sim/SimWindows.h"
#include "windows/Windows.h"

#include <gtest/gtest.h>
#include <limits>

using namespace velmora;
using sim::SimWindowServer;

namespace {

constexpr qint64 kOwnPid = 4242;

// A well-formed window 300 x 200 at (100, 50) in top-left space.
WindowEntry good(std::uint32_t number = 7) { return SimWindowServer::entry(number, 500, "Mail", 100, 50, 300, 200); }

WindowEntry with(const QString& key, const QVariant& value) {
    WindowEntry e = good();
    e.insert(key, value);
    return e;
}

WindowEntry without(const QString& key) {
    WindowEntry e = good();
    e.remove(key);
    return e;
}

QVariantMap bounds(const QVariant& x, const QVariant& y, const QVariant& w, const QVariant& h) {
    return {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}};
}

} // namespace

TEST(WindowInfo, EachTestKeepsOrDropsTheEntry) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        WindowEntry entry;
        bool listed;
    };
    const Case cases[] = {
        {"well formed", good(), true},
        // Layer: present, an integer, and 0.
        {"layer 1", with(WindowKey::layer, 1), false},
        {"layer -1", with(WindowKey::layer, -1), false},
        {"layer 25", with(WindowKey::layer, 25), false},
        {"layer as 64-bit 0", with(WindowKey::layer, QVariant::fromValue<qint64>(0)), true},
        {"layer as unsigned 0", with(WindowKey::layer, QVariant::fromValue<quint32>(0)), true},
        {"layer as double 0", with(WindowKey::layer, 0.0), false},
        {"layer as text", with(WindowKey::layer, QString("0")), false},
        {"layer as bool", with(WindowKey::layer, false), false},
        {"layer missing", without(WindowKey::layer), false},
        // Process id: a 32-bit integer other than ours.
        {"own pid", with(WindowKey::ownerPID, kOwnPid), false},
        {"pid 2^31", with(WindowKey::ownerPID, QVariant::fromValue<qint64>(qint64(1) << 31)), false},
        {"pid -2^31", with(WindowKey::ownerPID, QVariant::fromValue<qint64>(-(qint64(1) << 31))), true},
        {"pid as double", with(WindowKey::ownerPID, 500.0), false},
        {"pid as text", with(WindowKey::ownerPID, QString("500")), false},
        {"pid missing", without(WindowKey::ownerPID), false},
        // Window number: an unsigned 32-bit integer.
        {"number 2^32-1", with(WindowKey::number, QVariant::fromValue<qint64>(0xFFFFFFFFLL)), true},
        {"number 2^32", with(WindowKey::number, QVariant::fromValue<qint64>(0x100000000LL)), false},
        {"number -1", with(WindowKey::number, -1), false},
        {"number beyond 64-bit signed", with(WindowKey::number, QVariant::fromValue<quint64>(~quint64(0))), false},
        {"number as double", with(WindowKey::number, 7.0), false},
        {"number missing", without(WindowKey::number), false},
        // Bounds: a map of four finite numbers.
        {"bounds missing", without(WindowKey::bounds), false},
        {"bounds as text", with(WindowKey::bounds, QString("{0,0,300,200}")), false},
        {"bounds without height", with(WindowKey::bounds, QVariantMap{{"X", 0}, {"Y", 0}, {"Width", 300}}), false},
        {"bounds member as text", with(WindowKey::bounds, bounds(0, 0, QString("300"), 200)), false},
        {"bounds member undefined", with(WindowKey::bounds, bounds(0, nan, 300, 200)), false},
        {"bounds of integers", with(WindowKey::bounds, bounds(0, 0, 300, 200)), true},
        // Size: strictly more than 1 point each way.
        {"1 point wide", with(WindowKey::bounds, bounds(0, 0, 1.0, 200)), false},
        {"1 point high", with(WindowKey::bounds, bounds(0, 0, 300, 1.0)), false},
        {"1.5 points wide", with(WindowKey::bounds, bounds(0, 0, 1.5, 200)), true},
        {"1.5 points high", with(WindowKey::bounds, bounds(0, 0, 300, 1.5)), true},
        // Alpha: below 0.01 is invisible; absent or not a number passes.
        {"alpha 0.005", with(WindowKey::alpha, 0.005), false},
        {"alpha 0.01", with(WindowKey::alpha, 0.01), true},
        {"alpha integer 0", with(WindowKey::alpha, 0), false},
        {"alpha missing", without(WindowKey::alpha), true},
        {"alpha as text", with(WindowKey::alpha, QString("0")), true},
        // Owner: any value passes.
        {"owner missing", without(WindowKey::ownerName), true},
        {"owner as number", with(WindowKey::ownerName, 12), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Windows::info(c.entry, kOwnPid, 900).has_value(), c.listed) << c.what;
}

TEST(WindowInfo, OwnWindowsAreNeverListedWhateverTheirLayer) {
    for (int layer : {0, 3, 25}) {
        WindowEntry e = with(WindowKey::ownerPID, kOwnPid);
        e.insert(WindowKey::layer, layer);
        EXPECT_FALSE(Windows::info(e, kOwnPid, 900)) << layer;
    }
}

TEST(WindowInfo, FieldsAndTheFlipIntoScreenSpace) {
    auto i = Windows::info(good(), kOwnPid, 900);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->id, 7u);
    EXPECT_EQ(i->pid, 500);
    EXPECT_EQ(i->owner, "Mail");
    EXPECT_EQ(i->cgFrame, Rect(100, 50, 300, 200));
    EXPECT_EQ(i->frame, Rect(100, 900 - 250, 300, 200));

    // No screens: the flip height is 0.
    i = Windows::info(good(), kOwnPid, 0);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->frame, Rect(100, -250, 300, 200));

    // An owner that is not text reads as none.
    i = Windows::info(with(WindowKey::ownerName, 12), kOwnPid, 900);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->owner, "");
}

TEST(WindowInfo, ContentIsTheFrameUnlessAWellFormedAreaIsGiven) {
    EXPECT_EQ(Windows::info(good(), kOwnPid, 900)->content, Rect(100, 900 - 250, 300, 200));
    const QVariantMap inside{{"X", 101}, {"Y", 72}, {"Width", 298}, {"Height", 177}};
    EXPECT_EQ(Windows::info(with(WindowKey::contentBounds, inside), kOwnPid, 900)->content,
              Rect(101, 900 - 249, 298, 177));
    for (const QVariant& bad :
         {QVariant(12), QVariant(QVariantMap{{"X", 1}, {"Y", 2}, {"Width", 0}, {"Height", 5}})})
        EXPECT_EQ(Windows::info(with(WindowKey::contentBounds, bad), kOwnPid, 900)->content,
                  Rect(100, 900 - 250, 300, 200));
}

TEST(WindowList, KeepsOrderSkipsMalformedAndFlipsByTheFirstScreen) {
    SimWindowServer server;
    sim::SimScreens screens;
    // The first screen is the primary; a taller second one must not set the flip.
    screens.list = {sim::SimScreens::plain({0, 0, 1440, 900}), sim::SimScreens::plain({1440, 0, 1920, 1200})};
    server.entries = {good(1), without(WindowKey::number), good(2), with(WindowKey::layer, QString("0")),
                      with(WindowKey::bounds, 5), good(3)};

    const auto listed = Windows::list(server, screens, kOwnPid);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].id, 1u);
    EXPECT_EQ(listed[1].id, 2u);
    EXPECT_EQ(listed[2].id, 3u);
    EXPECT_EQ(listed[0].frame.y, 650);

    screens.list.clear();
    EXPECT_EQ(Windows::list(server, screens, kOwnPid)[0].frame.y, -250);

    server.listFails = true;
    EXPECT_TRUE(Windows::list(server, screens, kOwnPid).empty());
}

namespace {
Info window(std::uint32_t id, const Rect& frame) {
    return {id, 500, "App", frame, frame, frame};
}
} // namespace

TEST(WindowUnder, TheFrontWindowUnderTheMidPointDecidesAlone) {
    const Rect mask{0, 0, 100, 100};
    // A small front window holds the mid-point but only 40 % of the mask; the big one behind
    // holds all of it, yet is never asked.
    const std::vector<Info> windows = {window(1, {20, 0, 40, 200}), window(2, {-500, -500, 2000, 2000})};
    EXPECT_FALSE(Windows::windowUnder(mask, windows));
    // Without the small one, the big one is the answer.
    EXPECT_EQ(Windows::windowUnder(mask, {windows[1]})->id, 2u);
    // A front window away from the mid-point is passed over.
    EXPECT_EQ(Windows::windowUnder(mask, {window(3, {0, 0, 20, 20}), windows[1]})->id, 2u);
    EXPECT_FALSE(Windows::windowUnder(mask, {}));
}

TEST(WindowUnder, SixtyPercentRule) {
    const Rect mask{0, 0, 100, 100};
    struct Case {
        const char* what;
        Rect window;
        bool found;
    };
    const Case cases[] = {
        {"60 x 100 inside: exactly 60 %", {40, 0, 500, 100}, true},
        {"59 x 100 inside", {41, 0, 500, 100}, false},
        {"100 x 60 inside", {0, 40, 100, 500}, true},
        {"100 x 59 inside", {0, 41, 100, 500}, false},
        {"all inside", {-10, -10, 200, 200}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Windows::windowUnder(mask, {window(1, c.window)}).has_value(), c.found) << c.what;
}

TEST(WindowUnder, MidPointContainmentIsHalfOpen) {
    const Rect mask{0, 0, 100, 100}; // mid-point (50, 50)
    const Info behind = window(9, {-500, -500, 2000, 2000});
    // On a front window's max-x (or max-y) edge the mid-point is outside it: the window behind
    // is asked and found.
    EXPECT_EQ(Windows::windowUnder(mask, {window(1, {-100, 0, 150, 100}), behind})->id, 9u);
    EXPECT_EQ(Windows::windowUnder(mask, {window(1, {0, -100, 100, 150}), behind})->id, 9u);
    // On its min-x (or min-y) edge the mid-point is inside: that window decides, and with half
    // the mask it decides "none".
    EXPECT_FALSE(Windows::windowUnder(mask, {window(1, {50, -100, 500, 300}), behind}));
    EXPECT_FALSE(Windows::windowUnder(mask, {window(1, {-100, 50, 300, 500}), behind}));
}
