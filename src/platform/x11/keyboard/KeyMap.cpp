#include "platform/x11/keyboard/KeyMap.h"

#include "platform/View.h"

namespace velmora::x11 {

namespace {

// Virtual key code -> input code of the key at that place on a US (ANSI) keyboard; the ISO key left of Z
// is the extra key of ISO keyboards. The keypad keeps its own codes, Return is not keypad Enter.
constexpr KeyPosition kPositions[] = {
    // Letters.
    {0, 30}, {11, 48}, {8, 46}, {2, 32}, {14, 18}, {3, 33}, {5, 34}, {4, 35}, {34, 23}, {38, 36},
    {40, 37}, {37, 38}, {46, 50}, {45, 49}, {31, 24}, {35, 25}, {12, 16}, {15, 19}, {1, 31}, {17, 20},
    {32, 22}, {9, 47}, {13, 17}, {7, 45}, {16, 21}, {6, 44},
    // Digits of the main keyboard, 1-9 then 0.
    {18, 2}, {19, 3}, {20, 4}, {21, 5}, {23, 6}, {22, 7}, {26, 8}, {28, 9}, {25, 10}, {29, 11},
    // Punctuation: - = [ ] \ ; ' ` , . / and the ISO extra key.
    {27, 12}, {24, 13}, {33, 26}, {30, 27}, {42, 43}, {41, 39}, {39, 40}, {50, 41}, {43, 51}, {47, 52},
    {44, 53}, {10, 86},
    // Return, Tab, Space, Delete (backspace), Escape, forward delete, Help (Insert), Home, End, Page Up/Down.
    {36, 28}, {48, 15}, {49, 57}, {51, 14}, {53, 1}, {117, 111}, {114, 110}, {115, 102}, {119, 107},
    {116, 104}, {121, 109},
    // Arrows: left, right, down, up.
    {123, 105}, {124, 106}, {125, 108}, {126, 103},
    // F1-F12.
    {122, 59}, {120, 60}, {99, 61}, {118, 62}, {96, 63}, {97, 64}, {98, 65}, {100, 66}, {101, 67},
    {109, 68}, {103, 87}, {111, 88},
    // Keypad 0-9.
    {82, 82}, {83, 79}, {84, 80}, {85, 81}, {86, 75}, {87, 76}, {88, 77}, {89, 71}, {91, 72}, {92, 73},
    // Keypad . * + clear (the NumLock place) / enter - =.
    {65, 83}, {67, 55}, {69, 78}, {71, 69}, {75, 98}, {76, 96}, {78, 74}, {81, 117},
};

} // namespace

std::span<const KeyPosition> keyPositions() { return kPositions; }

std::optional<std::uint16_t> evdevCodeFor(std::uint16_t virtualKeyCode) {
    for (const KeyPosition& p : kPositions)
        if (p.virtualKeyCode == virtualKeyCode)
            return p.evdevCode;
    return std::nullopt;
}

std::optional<std::uint16_t> virtualKeyCodeForEvdev(std::uint16_t evdevCode) {
    for (const KeyPosition& p : kPositions)
        if (p.evdevCode == evdevCode)
            return p.virtualKeyCode;
    return std::nullopt;
}

std::optional<std::uint8_t> xKeycodeFor(std::uint16_t virtualKeyCode) {
    const auto evdev = evdevCodeFor(virtualKeyCode);
    if (!evdev || *evdev + kEvdevToXKeycode > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(*evdev + kEvdevToXKeycode);
}

std::optional<std::uint16_t> virtualKeyCodeForXKeycode(std::uint8_t xKeycode) {
    if (xKeycode < kEvdevToXKeycode)
        return std::nullopt;
    return virtualKeyCodeForEvdev(static_cast<std::uint16_t>(xKeycode - kEvdevToXKeycode));
}

std::uint16_t xModifiersFor(std::uint32_t hotKeyModifiers, const ModifierBits& bits) {
    std::uint16_t x = 0;
    if (hotKeyModifiers & 0x100)
        x |= bits.super;
    if (hotKeyModifiers & 0x200)
        x |= kXShift;
    if (hotKeyModifiers & 0x800)
        x |= bits.alt;
    if (hotKeyModifiers & 0x1000)
        x |= kXControl;
    return x;
}

std::uint16_t combinationModifiers(std::uint16_t xState, const ModifierBits& bits) {
    return xState & kXKeyModifiers & static_cast<std::uint16_t>(~bits.numLock);
}

std::uint64_t modifierFlagsFor(std::uint16_t xState, const ModifierBits& bits) {
    const std::uint16_t mods = combinationModifiers(xState, bits);
    std::uint64_t flags = 0;
    if (mods & kXShift)
        flags |= kShiftFlag;
    if (mods & kXControl)
        flags |= kControlFlag;
    if (bits.alt && (mods & bits.alt))
        flags |= kOptionFlag;
    if (bits.super && (mods & bits.super))
        flags |= kCommandFlag;
    return flags;
}

std::uint64_t modifierFlagsForQt(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kShiftFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= kControlFlag;
    if (modifiers & Qt::AltModifier)
        flags |= kOptionFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= kCommandFlag;
    return flags;
}

} // namespace velmora::x11
