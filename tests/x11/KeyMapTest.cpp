/*
 * Checks the translation between virtual key codes, input event codes, X keycodes and modifier
 * masks. The table and its lookup functions are first tested against each other, then against the
 * names a live X server reports for the same physical keys. Modifier masks are converted with
 * hand-made bit assignments, so that part needs no keyboard. The last test runs the whole path,
 * from an X keycode and state to a finished key event. Tests that create an X11Keyboard need a
 * reachable X server with the US layout active.
 */
#include "platform/x11/keyboard/KeyMap.h"
#include "platform/x11/keyboard/X11Keyboard.h"

#include <QString>
#include <gtest/gtest.h>
#include <set>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon.h>

using namespace velmora;
using namespace velmora::x11;

namespace {

TEST(KeyMap, IsOneToOneBothWays) {
    // insert().second is false when the value is already in the set. A duplicate on either side
    // would leave one of the lookups with two possible answers.
    std::set<std::uint16_t> codes, evdevs;
    for (const KeyPosition& p : keyPositions()) {
        EXPECT_TRUE(codes.insert(p.virtualKeyCode).second) << "virtual key " << p.virtualKeyCode << " twice";
        EXPECT_TRUE(evdevs.insert(p.evdevCode).second) << "input code " << p.evdevCode << " twice";
        EXPECT_EQ(evdevCodeFor(p.virtualKeyCode), p.evdevCode);
        EXPECT_EQ(virtualKeyCodeForEvdev(p.evdevCode), p.virtualKeyCode);
        const auto x = xKeycodeFor(p.virtualKeyCode);
        // Must stop the test here, because the lines below dereference the optional.
        ASSERT_TRUE(x);
        // X keycodes are the kernel's input codes shifted up by 8, so input code 30 has to come
        // out as X keycode 38.
        EXPECT_EQ(*x, p.evdevCode + 8);
        EXPECT_EQ(virtualKeyCodeForXKeycode(*x), p.virtualKeyCode);
    }
    EXPECT_FALSE(xKeycodeFor(0x37));             // the Command key itself makes no shortcut
    EXPECT_FALSE(virtualKeyCodeForXKeycode(5));  // below the first X keycode
}

// Every key of the table, checked against what the X server's US layout puts on that physical key.
// Numbers on the left are the virtual key codes the settings store.
TEST(KeyMap, MatchesTheKeysOfAUsKeyboard) {
    // Keypad keys carry their names without Num Lock, such as KP_End for 83, because the lookup
    // below reads the unshifted column.
    const std::pair<std::uint16_t, const char*> expected[] = {
        {0, "a"}, {1, "s"}, {2, "d"}, {3, "f"}, {4, "h"}, {5, "g"}, {6, "z"}, {7, "x"}, {8, "c"}, {9, "v"},
        {10, "less"}, {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"}, {16, "y"}, {17, "t"}, {18, "1"},
        {19, "2"}, {20, "3"}, {21, "4"}, {22, "6"}, {23, "5"}, {24, "equal"}, {25, "9"}, {26, "7"},
        {27, "minus"}, {28, "8"}, {29, "0"}, {30, "bracketright"}, {31, "o"}, {32, "u"}, {33, "bracketleft"},
        {34, "i"}, {35, "p"}, {36, "Return"}, {37, "l"}, {38, "j"}, {39, "apostrophe"}, {40, "k"},
        {41, "semicolon"}, {42, "backslash"}, {43, "comma"}, {44, "slash"}, {45, "n"}, {46, "m"},
        {47, "period"}, {48, "Tab"}, {49, "space"}, {50, "grave"}, {51, "BackSpace"}, {53, "Escape"},
        {65, "KP_Delete"}, {67, "KP_Multiply"}, {69, "KP_Add"}, {71, "Num_Lock"},
        {75, "KP_Divide"}, {76, "KP_Enter"}, {78, "KP_Subtract"}, {81, "KP_Equal"},
        {82, "KP_Insert"}, {83, "KP_End"}, {84, "KP_Down"}, {85, "KP_Next"}, {86, "KP_Left"}, {87, "KP_Begin"},
        {88, "KP_Right"}, {89, "KP_Home"}, {91, "KP_Up"}, {92, "KP_Prior"}, {96, "F5"},
        {97, "F6"}, {98, "F7"}, {99, "F3"}, {100, "F8"}, {101, "F9"}, {103, "F11"}, {109, "F10"}, {111, "F12"}, {114, "Insert"}, {115, "Home"},
        {116, "Prior"}, {117, "Delete"}, {118, "F4"}, {119, "End"}, {120, "F2"}, {121, "Next"}, {122, "F1"},
        {123, "Left"}, {124, "Right"}, {125, "Down"}, {126, "Up"},
    };
    // The loop below visits just the codes listed here. Comparing the sizes makes the test fail
    // when a key is added to the table without an expected name.
    ASSERT_EQ(std::size(expected), keyPositions().size());
    X11Keyboard keyboard;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(keyboard.connection());
    for (const auto& [code, name] : expected) {
        const auto x = xKeycodeFor(code);
        ASSERT_TRUE(x) << code;
        // Column 0 is the symbol without Shift, hence "1" and not "exclam" for code 18.
        const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols, *x, 0);
        char actual[64] = "";
        // X and xkbcommon number their keysyms alike, so the value can be passed straight on. A
        // key without a symbol yields "NoSymbol", which then shows up in the failure text.
        xkb_keysym_get_name(sym, actual, sizeof actual);
        EXPECT_STREQ(actual, name) << "virtual key " << code;
    }
    xcb_key_symbols_free(symbols);
}

TEST(KeyMap, ModifiersBothWays) {
    const ModifierBits usual{XCB_MOD_MASK_4, XCB_MOD_MASK_1, XCB_MOD_MASK_2};
    // The bits are command, option and Num Lock, in that order. Here Num Lock sits on Mod4, which
    // is command in the usual set, so code with a fixed Mod4 for command would fail the last case.
    const ModifierBits moved{XCB_MOD_MASK_3, XCB_MOD_MASK_5, XCB_MOD_MASK_4};
    struct Case {
        std::uint32_t hotKeyMask;
        ModifierBits bits;
        std::uint16_t x;
        std::uint64_t flags;
    };
    const Case cases[] = {
        {0x100, usual, XCB_MOD_MASK_4, kCommandFlag},
        {0x300, usual, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT, kCommandFlag | kShiftFlag},
        {0x1800, usual, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, kControlFlag | kOptionFlag},
        {0, usual, 0, 0},
        {0x1b00, moved, XCB_MOD_MASK_3 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_5 | XCB_MOD_MASK_CONTROL,
         kCommandFlag | kShiftFlag | kOptionFlag | kControlFlag},
    };
    // For example, 0x1b00 is 0x1000 control, 0x800 option, 0x200 shift and 0x100 command. With the
    // moved bits, command becomes Mod3 and option becomes Mod5, while control and shift keep their
    // fixed X bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hotKeyMask);
        EXPECT_EQ(xModifiersFor(c.hotKeyMask | 0x400 /* not a modifier we know */, c.bits), c.x);
        // The lock keys and the pointer buttons change nothing.
        const std::uint16_t state = c.x | XCB_MOD_MASK_LOCK | c.bits.numLock | XCB_BUTTON_MASK_1;
        EXPECT_EQ(combinationModifiers(state, c.bits), c.x);
        EXPECT_EQ(modifierFlagsFor(state, c.bits), c.flags);
    }
}

TEST(KeyMap, CharactersWithoutModifiersFromTheLayout) {
    X11Keyboard keyboard;
    // With Shift held a US layout would type "!" for code 18. The expected "1" shows that the
    // character is looked up as if no modifier were down.
    const std::uint16_t shiftAndCaps = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK;
    struct Case {
        std::uint16_t code;
        std::optional<QString> characters;
    };
    // Space is a real character, while Escape, Return and F5 must give no value at all, which is
    // different from an empty string.
    const Case cases[] = {
        {11, QStringLiteral("b")}, {18, QStringLiteral("1")}, {44, QStringLiteral("/")},
        {83, QStringLiteral("1")},  // keypad: its digit, not KP_End
        {49, QStringLiteral(" ")}, {53, std::nullopt}, {36, std::nullopt}, {96, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto event = keyboard.keyEvent(*xKeycodeFor(c.code), shiftAndCaps | XCB_MOD_MASK_CONTROL);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->keyCode, c.code);
        // Caps Lock is part of the state passed in but must leave no trace in the flags.
        EXPECT_EQ(event->modifierFlags, kShiftFlag | kControlFlag);
        EXPECT_EQ(event->charactersIgnoringModifiers, c.characters);
    }
    // 37 is an X keycode here. As a virtual key code it would be the L key.
    EXPECT_FALSE(keyboard.keyEvent(37, 0)) << "Control_L alone is no key of a shortcut";
}

} // namespace
