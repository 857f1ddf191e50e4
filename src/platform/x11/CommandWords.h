#pragma once

#include "hotkeys/Command.h"

#include <QByteArray>
#include <optional>

namespace velmora::x11 {

// The words of `velmora <word>`, the same four commands the global shortcuts run.
std::optional<Command> commandForWord(const QByteArray& word);

} // namespace velmora::x11
