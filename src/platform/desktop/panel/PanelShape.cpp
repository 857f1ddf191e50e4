#include "platform/desktop/panel/PanelShape.h"

#include <algorithm>
#include <cmath>

namespace velmora::desktop {

QRegion roundedBottom(QSize size, int radius) {
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    const int r = std::clamp(radius, 0, std::min(w, h) / 2);
    QRegion region(0, 0, w, h - r);
    // One scan line per pixel row of the corners, inset to where the corner circle crosses the row's middle.
    for (int row = 0; row < r; ++row) {
        const double dy = row + 0.5; // below the circles' centres
        const int inset = int(std::lround(r - std::sqrt(double(r) * r - dy * dy)));
        region += QRect(inset, h - r + row, w - 2 * inset, 1);
    }
    return region;
}

} // namespace velmora::desktop
