#pragma once

#include "hotkeys/Command.h"
#include "platform/View.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

namespace velmora {

// Modifier mask of a shortcut.
inline constexpr std::uint32_t kCmdKey = 0x100;
inline constexpr std::uint32_t kShiftKey = 0x200;
inline constexpr std::uint32_t kOptionKey = 0x800;
inline constexpr std::uint32_t kControlKey = 0x1000;

// A key combination: virtual key code, modifier mask, and the label made once with it.
struct Shortcut {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    QString label;
    friend bool operator==(const Shortcut&, const Shortcut&) = default;

    // The shortcut a key press stands for; none without control, option or command, or without a key name.
    static std::optional<Shortcut> from(const KeyEvent& event);
    // Whether ⌃, ⌥ or ⌘ is held: without one the combination would take a plain key away from
    // every other application, so neither the recorder nor the stored settings may produce it.
    bool hasCommandModifier() const { return (modifiers & (kCmdKey | kOptionKey | kControlKey)) != 0; }
    // The stored form {"keyCode", "modifiers", "label"}.
    QJsonObject toJson() const;
    // Decodes the stored form; all three members are required, others are ignored.
    static std::optional<Shortcut> fromJson(const QJsonValue& value);
};

// The command shortcuts, keyed by command.
using ShortcutMap = std::map<Command, Shortcut>;

// The default of a command: ⌘1 to ⌘4.
Shortcut defaultShortcut(Command command);

// Names of the keys that type nothing readable: key code to name.
const QHash<std::uint16_t, QString>& keyNames();

} // namespace velmora
