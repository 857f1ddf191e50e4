/*
 * Turns a key code and modifier bits into trigger text by a table lookup followed by a fixed
 * series of bit tests. The portal service stores the result with each registration and sends it as
 * the preferred trigger. A key code missing from the table yields no trigger, and that service
 * then refuses the registration.
 */
#include "platform/desktop/hotkeys/XdgTrigger.h"

#include <QStringList>

namespace velmora::desktop {

namespace {

struct KeyName {
    std::uint32_t keyCode;
    const char* xkbName;
};

// Key code -> XKB key name of the key at that place on a US (ANSI) keyboard; the ISO key left of Z
// is "less". The keypad keeps its own names, so a keypad shortcut is not taken for the main key.
constexpr KeyName kNames[] = {
    {0, "a"},
    {11, "b"},
    {8, "c"},
    {2, "d"},
    {14, "e"},
    {3, "f"},
    {5, "g"},
    {4, "h"},
    {34, "i"},
    {38, "j"},
    {40, "k"},
    {37, "l"},
    {46, "m"},
    {45, "n"},
    {31, "o"},
    {35, "p"},
    {12, "q"},
    {15, "r"},
    {1, "s"},
    {17, "t"},
    {32, "u"},
    {9, "v"},
    {13, "w"},
    {7, "x"},
    {16, "y"},
    {6, "z"},
    {18, "1"},
    {19, "2"},
    {20, "3"},
    {21, "4"},
    {23, "5"},
    {22, "6"},
    {26, "7"},
    {28, "8"},
    {25, "9"},
    {29, "0"},
    {27, "minus"},
    {24, "equal"},
    {33, "bracketleft"},
    {30, "bracketright"},
    {42, "backslash"},
    {41, "semicolon"},
    {39, "apostrophe"},
    {50, "grave"},
    {43, "comma"},
    {47, "period"},
    {44, "slash"},
    {10, "less"},
    {36, "Return"},
    {48, "Tab"},
    {49, "space"},
    {51, "BackSpace"},
    {53, "Escape"},
    {117, "Delete"},
    {114, "Insert"},
    {115, "Home"},
    {119, "End"},
    {116, "Prior"},
    {121, "Next"},
    {123, "Left"},
    {124, "Right"},
    {125, "Down"},
    {126, "Up"},
    {122, "F1"},
    {120, "F2"},
    {99, "F3"},
    {118, "F4"},
    {96, "F5"},
    {97, "F6"},
    {98, "F7"},
    {100, "F8"},
    {101, "F9"},
    {109, "F10"},
    {103, "F11"},
    {111, "F12"},
    {82, "KP_0"},
    {83, "KP_1"},
    {84, "KP_2"},
    {85, "KP_3"},
    {86, "KP_4"},
    {87, "KP_5"},
    {88, "KP_6"},
    {89, "KP_7"},
    {91, "KP_8"},
    {92, "KP_9"},
    {65, "KP_Decimal"},
    {67, "KP_Multiply"},
    {69, "KP_Add"},
    {71, "Num_Lock"},
    {75, "KP_Divide"},
    {76, "KP_Enter"},
    {78, "KP_Subtract"},
    {81, "KP_Equal"},
};

} // namespace

std::optional<QString> xdgTrigger(std::uint32_t keyCode, std::uint32_t modifiers) {
    const char* key = nullptr;
    for (const KeyName& name : kNames)
        if (name.keyCode == keyCode)
            key = name.xkbName;
    // Absence is told by the null pointer, not by the code, because key code 0 is a real key, "a".
    if (!key)
        return std::nullopt;
    QStringList parts;
    // The order of these tests sets the order in the text, and other bits are ignored. With key
    // code 96 and modifiers 0x1900, the bits 0x1000, 0x800 and 0x100 match in turn, giving
    // CTRL+ALT+LOGO+F5.
    if (modifiers & 0x1000)
        parts << QStringLiteral("CTRL");
    if (modifiers & 0x800)
        parts << QStringLiteral("ALT");
    if (modifiers & 0x200)
        parts << QStringLiteral("SHIFT");
    if (modifiers & 0x100)
        parts << QStringLiteral("LOGO");
    // The key comes last; with no modifiers it is the only part, so key code 122 gives plain F1.
    parts << QString::fromLatin1(key);
    return parts.join(u'+');
}

} // namespace velmora::desktop
