/*
 * Tests how settings are loaded from a key-value store, checked and written back. Constructing a
 * Model registers defaults and reads the stored values but writes nothing; assigning a persisted
 * property writes it at once, even when the value is unchanged. Shortcuts are one JSON value that
 * is accepted or rejected as a whole, while a bad value among the other settings affects only its
 * own key. A second Model built on the same store shows what would survive a restart.
 */
#include "model/Model.h"
#include "platform/sim/SimServices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Gives each command its default shortcut. This is the expected map whenever the stored shortcuts
// are absent or rejected.
ShortcutMap defaults() {
    ShortcutMap m;
    for (Command c : kAllCommands)
        m[c] = defaultShortcut(c);
    return m;
}
} // namespace

TEST(Model, FreshInstallation) {
    sim::SimDefaults store;
    Model model(store);
    EXPECT_DOUBLE_EQ(model.density(), 0.2);
    EXPECT_TRUE(model.hoverExpand());
    EXPECT_TRUE(model.attachToWindows());
    EXPECT_TRUE(model.followTabs());
    EXPECT_FALSE(model.solid());
    EXPECT_FALSE(model.authentication());
    EXPECT_EQ(model.shortcuts(), defaults());
    EXPECT_EQ(model.message(), "Ready when you are");
    EXPECT_EQ(model.top(), 34.0);
    EXPECT_EQ(model.stripWidth(), 180.0);
    EXPECT_EQ(model.panelWidth(), 460.0);
    // Nothing is written at construction; the registered defaults stay in memory.
    EXPECT_TRUE(store.writes.empty());
    EXPECT_TRUE(store.stored.isEmpty());
    // Registered defaults are kept apart from stored values, so a key that was never assigned
    // remains absent from the store.
    EXPECT_EQ(store.registered.value("density").toDouble(), 0.2);
}

TEST(Model, StoredShortcuts) {
    struct Case {
        const char* name;
        QByteArray stored;
        ShortcutMap expected;
    };
    ShortcutMap onlyCover = defaults();
    // 0x1800 is 6144, the number in the JSON below, and stands for control plus option.
    onlyCover[Command::cover] = {11, 0x1800, "⌃⌥B"};
    const Case cases[] = {
        {"only member 2", R"({"2":{"keyCode":11,"modifiers":6144,"label":"⌃⌥B"}})", onlyCover},
        {"unknown member names are ignored",
         R"({"2":{"keyCode":11,"modifiers":6144,"label":"⌃⌥B"},"9":{"keyCode":1,"modifiers":0,"label":"x"}})",
         onlyCover},
        {"a member without label discards everything",
         R"({"2":{"keyCode":11,"modifiers":6144,"label":"⌃⌥B"},"3":{"keyCode":20,"modifiers":256}})", defaults()},
        {"an unknown member that is not a shortcut discards everything",
         R"({"2":{"keyCode":11,"modifiers":6144,"label":"⌃⌥B"},"x":5})", defaults()},
        // Such a shortcut would take the bare key away from every application.
        {"a shortcut without control, option or command discards everything",
         R"({"2":{"keyCode":11,"modifiers":6144,"label":"⌃⌥B"},"1":{"keyCode":18,"modifiers":0,"label":"1"}})",
         defaults()},
        {"shift alone is not enough",
         R"({"2":{"keyCode":11,"modifiers":6144,"label":"⌃⌥B"},"3":{"keyCode":18,"modifiers":512,"label":"⇧1"}})",
         defaults()},
        {"not JSON", "\xff\xfe garbage", defaults()},
        {"a JSON array", "[1,2]", defaults()},
        {"empty", "", defaults()},
    };
    // The rejected objects carry a valid member 2 as well, so using the good members and skipping
    // the bad one would fail. Shift is 512, which alone does not make a shortcut acceptable.
    // Members left out of an accepted object keep their defaults.
    for (const Case& c : cases) {
        sim::SimDefaults store;
        store.stored.insert("shortcuts", c.stored);
        Model model(store);
        EXPECT_EQ(model.shortcuts(), c.expected) << c.name;
        // Rejected data is left as it was and not overwritten with defaults.
        EXPECT_TRUE(store.writes.empty()) << c.name;
    }
}

TEST(Model, SaveShortcutsWritesCompactJsonKeyedByRawValue) {
    sim::SimDefaults store;
    Model model(store);
    ShortcutMap m = model.shortcuts();
    m[Command::clear] = {8, 0x1800, "⌃⌥C"};
    model.setShortcuts(m);
    model.saveShortcuts();

    const QByteArray data = store.stored.value("shortcuts").toByteArray();
    // The indented JSON form has line breaks, the compact one has none.
    EXPECT_FALSE(data.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    // All four commands are written, not just the changed one. The keys are the raw values as
    // text, because JSON member names are strings.
    EXPECT_EQ(o.keys(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(Shortcut::fromJson(o.value("3")), (Shortcut{8, 0x1800, "⌃⌥C"}));

    Model reloaded(store);
    EXPECT_EQ(reloaded.shortcuts(), m);
}

TEST(Model, EveryAssignmentWritesThrough) {
    sim::SimDefaults store;
    Model model(store);
    model.setSolid(false); // unchanged, still written
    model.setDensity(0.2);
    model.setAuthentication(true);
    model.setHoverExpand(false);
    model.setAttachToWindows(true);
    model.setFollowTabs(false);
    model.setDensity(0.5);
    // One entry for each of the seven assignments, in call order. Density appears twice, since its
    // first assignment equals the default and is still written.
    const std::vector<QString> keys = {"solid", "density", "authentication", "hoverExpand",
                                       "attachToWindows", "followTabs", "density"};
    ASSERT_EQ(store.writes.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(store.writes[i].first, keys[i]);
    EXPECT_EQ(store.stored.value("density").toDouble(), 0.5);
    EXPECT_EQ(store.stored.value("hoverExpand").toBool(), false);

    // Non-persisted properties never reach the store.
    model.setExpanded(true);
    model.setMessage("x");
    model.setCount(3);
    EXPECT_EQ(store.writes.size(), keys.size());
}

TEST(Model, DensityOutOfRangeIsStoredAndUsedUnchanged) {
    sim::SimDefaults store;
    Model model(store);
    model.setDensity(1.7);
    EXPECT_EQ(model.density(), 1.7);
    Model reloaded(store);
    EXPECT_EQ(reloaded.density(), 1.7);

    // Put into the store directly, so this checks loading alone and not the setter.
    store.stored.insert("density", -3.0);
    EXPECT_EQ(Model(store).density(), -3.0);
}

// Stores edited by hand or damaged on disk: wrong types, text, non-finite numbers. Start-up
// must not fail; what cannot be read counts as absent.
TEST(Model, DamagedStoreStartsWithReadableValues) {
    struct Case {
        const char* name;
        QVariantMap stored;
        double density;
        bool hoverExpand;
        bool solid;
    };
    const double nan = std::nan("");
    // Each row gives the stored values, then the expected density, hoverExpand and solid. Absent
    // or unreadable values give 0.2, true and false. Text is converted where it can be: " 0.45 "
    // is read despite its spaces, and "yes" counts as true. 1e300 is kept because only non-finite
    // numbers are refused, not large ones. The byte arrays carry explicit lengths because they
    // contain zero bytes, which would otherwise end the text.
    const Case cases[] = {
        {"NaN density", {{"density", nan}}, 0.2, true, false},
        {"infinite density", {{"density", HUGE_VAL}}, 0.2, true, false},
        {"huge but finite density", {{"density", 1e300}}, 1e300, true, false},
        {"text where numbers belong", {{"density", "dark"}, {"hoverExpand", "maybe"}, {"solid", "yes"}}, 0.2, true, true},
        {"numbers as text", {{"density", " 0.45 "}, {"hoverExpand", "false"}, {"solid", "1"}}, 0.45, false, true},
        {"lists and maps", {{"density", QVariantList{1, 2}}, {"hoverExpand", QVariantMap{}}}, 0.2, true, false},
        {"garbage bytes", {{"density", QByteArray("\x00\xff\x80", 3)}, {"shortcuts", QByteArray("\x00\x01", 2)}}, 0.2, true, false},
        {"shortcuts of the wrong type", {{"shortcuts", 42}}, 0.2, true, false},
    };
    for (const Case& c : cases) {
        sim::SimDefaults store;
        // Replaces the whole store before the Model exists, because the values are read during
        // construction.
        store.stored = c.stored;
        Model model(store);
        EXPECT_EQ(model.density(), c.density) << c.name;
        EXPECT_EQ(model.hoverExpand(), c.hoverExpand) << c.name;
        EXPECT_EQ(model.solid(), c.solid) << c.name;
        // No row holds usable shortcuts, so damage to them must lead to the full default map.
        EXPECT_EQ(model.shortcuts(), defaults()) << c.name;
    }
}
