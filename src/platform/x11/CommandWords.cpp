#include "platform/x11/CommandWords.h"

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

} // namespace velmora::x11
