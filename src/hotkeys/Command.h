#pragma once

#include <QString>
#include <array>
#include <optional>

namespace velmora {

// The four user commands. The raw value is also the command's hot-key id and, in decimal, its key
// in the stored shortcut map.
enum class Command : int { blurArea = 1, cover = 2, clear = 3, toggle = 4 };

// Every command in declaration order, the order of registration and reset.
inline constexpr std::array<Command, 4> kAllCommands = {Command::blurArea, Command::cover, Command::clear,
                                                        Command::toggle};

inline int rawValue(Command c) { return static_cast<int>(c); }

// The command of raw value `raw`; none outside 1...4.
inline std::optional<Command> commandFromRawValue(int raw) {
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<Command>(raw);
}

// The name shown to the user.
inline QString displayName(Command c) {
    switch (c) {
    case Command::blurArea:
        return QStringLiteral("Blur area");
    case Command::cover:
        return QStringLiteral("Cover screens");
    case Command::clear:
        return QStringLiteral("Clear all masks");
    case Command::toggle:
        return QStringLiteral("Show / hide controls");
    }
    return {};
}

} // namespace velmora
