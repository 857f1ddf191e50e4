/*
 * Maps a word to its Command by exact, case-sensitive comparison, so callers must strip the line
 * end first.
 */
#include "platform/desktop/commands/CommandWords.h"

namespace velmora::desktop {

std::optional<Command> commandForWord(const QByteArray& word) {
    if (word == "blur-area")
        return Command::blurArea;
    if (word == "cover")
        return Command::cover;
    if (word == "clear")
        return Command::clear;
    if (word == "toggle")
        return Command::toggle;
    // The status word also ends here, having no Command.
    return std::nullopt;
}

} // namespace velmora::desktop
