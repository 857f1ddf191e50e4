#pragma once

#include <QByteArray>

namespace velmora {

class Controller;

// What `velmora status` prints: the control panel's status line, the number of masks and the
// undo and redo steps at hand, one "name: value" line each, in UTF-8. It lets scripts and tests
// see what the panel shows without opening it. The status line may carry another application's
// name, so it is kept to one bounded line whatever that name holds.
QByteArray statusReport(const Controller& controller);

// No report is longer than this.
inline constexpr int kMaxStatusReport = 2048;

} // namespace velmora
