/*
 * Builds shortcuts from three sources: a command's default, a key event and stored JSON. Each
 * result carries a key code, a modifier mask and a label for display. Event flags and hot-key
 * modifiers are separate sets of bits, so `from` translates one into the other while it composes
 * the label. The two parsing paths return nothing rather than a partly filled shortcut.
 */
#include "hotkeys/Shortcut.h"

#include <QJsonValue>
#include <limits>

namespace velmora {

Shortcut defaultShortcut(Command command) {
    static constexpr std::uint32_t digitKeys[] = {18, 19, 20, 21};
    const int raw = rawValue(command);
    // Raw values start at 1, hence the shift: `clear` is 3, takes digitKeys[2], which is 20, and
    // is labelled "⌘3". A new command needs another entry in the array.
    return {digitKeys[raw - 1], kCmdKey, QStringLiteral("⌘") + QString::number(raw)};
}

const QHash<std::uint16_t, QString>& keyNames() {
    static const QHash<std::uint16_t, QString> names = {
        {49, QStringLiteral("Space")}, {36, QStringLiteral("↩")},  {48, QStringLiteral("⇥")},
        {51, QStringLiteral("⌫")},     {53, QStringLiteral("⎋")},  {123, QStringLiteral("←")},
        {124, QStringLiteral("→")},    {125, QStringLiteral("↓")}, {126, QStringLiteral("↑")},
        {122, QStringLiteral("F1")},   {120, QStringLiteral("F2")}, {99, QStringLiteral("F3")},
        {118, QStringLiteral("F4")},   {96, QStringLiteral("F5")},  {97, QStringLiteral("F6")},
        {98, QStringLiteral("F7")},    {100, QStringLiteral("F8")}, {101, QStringLiteral("F9")},
        {109, QStringLiteral("F10")},  {103, QStringLiteral("F11")}, {111, QStringLiteral("F12")},
    };
    return names;
}

std::optional<Shortcut> Shortcut::from(const KeyEvent& event) {
    const std::uint64_t flags = event.modifierFlags;
    // Shift alone does not qualify; it is only added to one of these three.
    if (!(flags & (kControlFlag | kOptionFlag | kCommandFlag)))
        return std::nullopt;

    // The order of the tests fixes the order of the symbols: Control, Shift and key code 96 give
    // "⌃⇧F5" whichever was pressed first.
    QString prefix;
    std::uint32_t mask = 0;
    if (flags & kControlFlag) {
        prefix += QStringLiteral("⌃");
        mask |= kControlKey;
    }
    if (flags & kOptionFlag) {
        prefix += QStringLiteral("⌥");
        mask |= kOptionKey;
    }
    if (flags & kShiftFlag) {
        prefix += QStringLiteral("⇧");
        mask |= kShiftKey;
    }
    if (flags & kCommandFlag) {
        prefix += QStringLiteral("⌘");
        mask |= kCmdKey;
    }

    // The table goes first, so keys such as Space or the arrows get a readable name; others fall
    // back to the typed character in upper case. A key with neither is rejected.
    QString name = keyNames().value(event.keyCode);
    if (name.isEmpty() && event.charactersIgnoringModifiers)
        name = event.charactersIgnoringModifiers->toUpper();
    if (name.isEmpty())
        return std::nullopt;
    return Shortcut{event.keyCode, mask, prefix + name};
}

QJsonObject Shortcut::toJson() const {
    // qint64 holds every unsigned 32-bit value without a change of sign.
    return {{QStringLiteral("keyCode"), static_cast<qint64>(keyCode)},
            {QStringLiteral("modifiers"), static_cast<qint64>(modifiers)},
            {QStringLiteral("label"), label}};
}

namespace {
// A JSON number that is a whole unsigned 32-bit value.
std::optional<std::uint32_t> readUInt32(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the casts because converting an out-of-range double to an integer
    // is undefined. 4294967295 passes, 4294967296 does not, and 3.5 fails because it truncates to
    // 3.
    if (d < 0 || d > std::numeric_limits<std::uint32_t>::max() || d != static_cast<double>(static_cast<std::uint64_t>(d)))
        return std::nullopt;
    return static_cast<std::uint32_t>(d);
}
} // namespace

std::optional<Shortcut> Shortcut::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // A missing member reads as an undefined value, which readUInt32 rejects like one of the wrong
    // type.
    const auto keyCode = readUInt32(o.value(QStringLiteral("keyCode")));
    const auto modifiers = readUInt32(o.value(QStringLiteral("modifiers")));
    const QJsonValue label = o.value(QStringLiteral("label"));
    if (!keyCode || !modifiers || !label.isString())
        return std::nullopt;
    return Shortcut{*keyCode, *modifiers, label.toString()};
}

} // namespace velmora
