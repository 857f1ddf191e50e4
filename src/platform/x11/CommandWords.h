#pragma once

#include "hotkeys/Command.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora::x11 {

// The words of `velmora <word>`, the same four commands the global shortcuts run.
std::optional<Command> commandForWord(const QByteArray& word);

// `velmora status` runs nothing: it prints the status line the control panel shows.
inline constexpr char kStatusWord[] = "status";
bool isKnownWord(const QByteArray& word);

// The status line as sent to a terminal: one line, no control characters (an application's name in it
// comes from another program and could carry terminal escapes), at most kMaxStatusBytes of UTF-8.
QByteArray statusLineForTerminal(const QString& message);
inline constexpr int kMaxStatusBytes = 512;

} // namespace velmora::x11
