#pragma once

#include "platform/wayland/WaylandWindowList.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace velmora::wayland {

// Reads the window reports our KWin script sends: every window KWin manages, with its stacking
// place, as JSON (see KWinScript). KWin names windows by UUID; each gets a small number for as long
// as it is reported, so masks can hold on to it.
class KWinReportReader {
public:
    // The views of a report, front to back; none when the text is not a report. A window entry with
    // missing or ill-typed fields is left out rather than guessed at.
    std::optional<std::vector<WaylandView>> read(const QByteArray& json);

private:
    std::int64_t idOf(const QString& uuid);

    QHash<QString, std::int64_t> ids_;
    std::int64_t next_ = 1;
};

} // namespace velmora::wayland
