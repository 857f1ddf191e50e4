#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>
#include <span>

namespace velmora::x11 {

// A key's two identities: the virtual key code the logic stores (its position on a US keyboard, so a
// layout change never moves a shortcut) and the Linux input code of the physical key at that position.
struct KeyPosition {
    std::uint16_t virtualKeyCode;
    std::uint16_t evdevCode;
};

// Every key a shortcut can be made of (F13 and up are left out: X keymaps give those places to
// launcher keys): letters, digits, punctuation, F1-F12, arrows and navigation keys,
// Space, Return, Tab, Delete, Escape and the keypad (whose keys are distinct from the main ones).
std::span<const KeyPosition> keyPositions();

std::optional<std::uint16_t> evdevCodeFor(std::uint16_t virtualKeyCode);
std::optional<std::uint16_t> virtualKeyCodeForEvdev(std::uint16_t evdevCode);

// X servers driven by evdev or libinput number their keys as the input code plus 8.
inline constexpr std::uint16_t kEvdevToXKeycode = 8;
std::optional<std::uint8_t> xKeycodeFor(std::uint16_t virtualKeyCode);
std::optional<std::uint16_t> virtualKeyCodeForXKeycode(std::uint8_t xKeycode);

// Which X modifier bits carry the Super, Alt and NumLock keys; read from the server's modifier map
// because a keyboard configuration may move them. numLock is 0 when no key is NumLock.
struct ModifierBits {
    std::uint16_t super = 1 << 6;  // Mod4
    std::uint16_t alt = 1 << 3;    // Mod1
    std::uint16_t numLock = 0;
    friend bool operator==(const ModifierBits&, const ModifierBits&) = default;
};

inline constexpr std::uint16_t kXShift = 1 << 0;
inline constexpr std::uint16_t kXLock = 1 << 1;
inline constexpr std::uint16_t kXControl = 1 << 2;
// Shift, Control and Mod1-Mod5: the bits a combination is made of (buttons and the layout group are not).
inline constexpr std::uint16_t kXKeyModifiers = 0xff & ~kXLock;

// The X modifier bits of a hot-key modifier mask (0x100 command = Super, 0x200 shift, 0x800 option = Alt,
// 0x1000 control); other bits of the mask are ignored.
std::uint16_t xModifiersFor(std::uint32_t hotKeyModifiers, const ModifierBits& bits);
// The X modifiers that decide whether a press matches a combination: the state without the lock keys.
std::uint16_t combinationModifiers(std::uint16_t xState, const ModifierBits& bits);
// The key-event flags (0x20000 shift, 0x40000 control, 0x80000 option, 0x100000 command) of an X state.
std::uint64_t modifierFlagsFor(std::uint16_t xState, const ModifierBits& bits);
// The key-event modifier flags of Qt's modifiers (Meta is Super, the command key).
std::uint64_t modifierFlagsForQt(Qt::KeyboardModifiers modifiers);

} // namespace velmora::x11
