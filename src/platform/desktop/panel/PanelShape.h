#pragma once

#include <QRegion>
#include <QSize>

namespace velmora::desktop {

// The panel's outline as a window shape: square top, bottom corners rounded with `radius`, so the
// corners are cut also where no compositor honours the window's alpha.
QRegion roundedBottom(QSize size, int radius);

} // namespace velmora::desktop
