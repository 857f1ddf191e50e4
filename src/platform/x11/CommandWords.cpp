/*
 * Matches command words exactly, case included, and makes a status message fit to print in a
 * terminal.
 */
#include "platform/x11/CommandWords.h"

#include <QList>

namespace velmora::x11 {

std::optional<Command> commandForWord(const QByteArray& word) {
    if (word == "blur-area")
        return Command::blurArea;
    if (word == "cover")
        return Command::cover;
    if (word == "clear")
        return Command::clear;
    if (word == "toggle")
        return Command::toggle;
    return std::nullopt;
}

bool isKnownWord(const QByteArray& word) { return word == kStatusWord || commandForWord(word).has_value(); }

QByteArray statusLineForTerminal(const QString& message) {
    QByteArray line;
    for (const char32_t c : message.toUcs4()) {
        const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
        const QByteArray bytes = QString::fromUcs4(control ? U" " : &c, 1).toUtf8();
        // Tested for a whole character at a time, so a cut never splits a UTF-8 sequence: with 511
        // bytes held, a two-byte character ends the line.
        if (line.size() + bytes.size() > kMaxStatusBytes)
            break;
        line += bytes;
    }
    return line;
}

} // namespace velmora::x11
