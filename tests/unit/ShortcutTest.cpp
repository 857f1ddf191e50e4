/*
 * Tests the shortcut value type by itself, without a controller: the defaults, building one from a
 * key press, the key name table, the JSON form and the commands' raw values. A shortcut holds a
 * key code, a modifier mask and a label. Key presses that can't form a shortcut and JSON that
 * can't be decoded both come back as nullopt, so the tables list accepted and refused input side
 * by side.
 */
#include "hotkeys/Shortcut.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Leaving out `chars` gives an event without characters, which is different from an empty string;
// both are tried below.
KeyEvent key(std::uint16_t code, std::uint64_t flags, std::optional<QString> chars = std::nullopt) {
    return {code, flags, std::move(chars)};
}
} // namespace

TEST(Shortcut, DefaultsAreCommandDigitsOneToFour) {
    const std::pair<Command, Shortcut> expected[] = {
        {Command::blurArea, {18, 0x100, "⌘1"}},
        {Command::cover, {19, 0x100, "⌘2"}},
        {Command::clear, {20, 0x100, "⌘3"}},
        {Command::toggle, {21, 0x100, "⌘4"}},
    };
    for (const auto& [command, shortcut] : expected)
        EXPECT_EQ(defaultShortcut(command), shortcut) << rawValue(command);
}

TEST(Shortcut, FromKeyPress) {
    struct Case {
        KeyEvent event;
        std::optional<Shortcut> expected;
    };
    // Modifier bits add up: control 0x1000, option 0x800, shift 0x200 and command 0x100 make
    // 0x1b00. A name from the table wins over the typed character, which for Return or Escape
    // couldn't be shown in a label; F5 comes with no character at all.
    const Case cases[] = {
        {key(18, kCommandFlag, "1"), Shortcut{18, 0x100, "⌘1"}},
        {key(11, kControlFlag | kOptionFlag, "b"), Shortcut{11, 0x1800, "⌃⌥B"}},
        {key(96, kShiftFlag | kCommandFlag), Shortcut{96, 0x300, "⇧⌘F5"}},
        {key(49, kOptionFlag, " "), Shortcut{49, 0x800, "⌥Space"}},
        {key(0, kOptionFlag, "a"), Shortcut{0, 0x800, "⌥A"}},
        {key(36, kControlFlag, "\r"), Shortcut{36, 0x1000, "⌃↩"}},
        {key(53, kCommandFlag, "\x1b"), Shortcut{53, 0x100, "⌘⎋"}},
        {key(40, kCommandFlag, "k"), Shortcut{40, 0x100, "⌘K"}},
        // All four modifiers stand in the order ⌃ ⌥ ⇧ ⌘ whatever the flags' order.
        {key(6, kCommandFlag | kShiftFlag | kOptionFlag | kControlFlag, "z"), Shortcut{6, 0x1b00, "⌃⌥⇧⌘Z"}},
        // Unicode upper-casing of the whole string.
        {key(41, kCommandFlag, "ö"), Shortcut{41, 0x100, "⌘Ö"}},
        // Shift alone or no modifier never makes a shortcut.
        {key(0, kShiftFlag, "a"), std::nullopt},
        {key(0, 0, "a"), std::nullopt},
        // No table entry and no character: no key name.
        {key(10, kCommandFlag), std::nullopt},
        {key(10, kCommandFlag, ""), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shortcut::from(c.event), c.expected) << c.event.keyCode;
}

TEST(Shortcut, KeyNamesTable) {
    const auto& names = keyNames();
    EXPECT_EQ(names.size(), 21);
    // A sample with its codes spelled out, because they don't follow the keys' order: F1 is 122,
    // F2 is 120 and F3 is 99.
    const std::pair<int, const char*> some[] = {{49, "Space"}, {36, "↩"}, {48, "⇥"},   {51, "⌫"},
                                                {53, "⎋"},     {123, "←"}, {126, "↑"}, {122, "F1"},
                                                {120, "F2"},   {99, "F3"}, {111, "F12"}, {109, "F10"}};
    for (const auto& [code, name] : some)
        EXPECT_EQ(names.value(code), QString::fromUtf8(name)) << code;
}

TEST(Shortcut, JsonRoundTripAndDecodingRules) {
    const Shortcut s{11, 0x1800, "⌃⌥B"};
    EXPECT_EQ(Shortcut::fromJson(s.toJson()), s);

    // Text that isn't valid JSON would turn into an empty object here, so a typing error in a case
    // could pass for a refusal.
    auto decode = [](const char* json) {
        return Shortcut::fromJson(QJsonDocument::fromJson(json).object());
    };
    // Unknown members are ignored, but all three known ones must be there with the right type.
    EXPECT_EQ(decode(R"({"keyCode":18,"modifiers":256,"label":"⌘1","extra":true})"), (Shortcut{18, 256, "⌘1"}));
    EXPECT_EQ(decode(R"({"keyCode":18,"modifiers":256})"), std::nullopt);
    EXPECT_EQ(decode(R"({"keyCode":"18","modifiers":256,"label":"x"})"), std::nullopt);
    EXPECT_EQ(decode(R"({"keyCode":-1,"modifiers":256,"label":"x"})"), std::nullopt);
    EXPECT_EQ(decode(R"({"keyCode":1.5,"modifiers":256,"label":"x"})"), std::nullopt);
    // 4294967296 is 2^32, one more than 32 bits hold, and must be refused, not wrapped round to 0.
    // The largest value, 4294967295, is still accepted, as is an empty label.
    EXPECT_EQ(decode(R"({"keyCode":4294967296,"modifiers":256,"label":"x"})"), std::nullopt);
    EXPECT_EQ(decode(R"({"keyCode":4294967295,"modifiers":0,"label":""})"), (Shortcut{4294967295u, 0, ""}));
}

TEST(Command, RawValues) {
    // Valid values run from 1 to 4, so 0 and 5 test both sides of the range.
    EXPECT_EQ(commandFromRawValue(0), std::nullopt);
    EXPECT_EQ(commandFromRawValue(5), std::nullopt);
    EXPECT_EQ(commandFromRawValue(1), Command::blurArea);
    EXPECT_EQ(commandFromRawValue(4), Command::toggle);
    EXPECT_EQ(displayName(Command::toggle), "Show / hide controls");
}
