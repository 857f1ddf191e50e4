#pragma once

#include "hotkeys/Command.h"

#include <QByteArray>
#include <optional>

namespace velmora::desktop {

// The words of `velmora <word>`, the same four commands the global shortcuts run.
std::optional<Command> commandForWord(const QByteArray& word);

// `velmora status`: asks the running instance for its status report and changes nothing.
inline constexpr const char* kStatusWord = "status";

} // namespace velmora::desktop
