/*
 * Decides which pixels each window must supply by walking the pile from the top and taking away
 * what opaque windows cover.
 */
#include "platform/x11/glass/GlassLayers.h"

#include <algorithm>

namespace velmora::x11::glass {

std::vector<LayerPart> visibleParts(const std::vector<Layer>& stack, const QRect& area) {
    std::vector<LayerPart> parts;
    QRegion uncovered(area);
    for (auto it = stack.rbegin(); it != stack.rend() && !uncovered.isEmpty(); ++it) {
        const QRegion visible = uncovered.intersected(it->rect);
        if (visible.isEmpty())
            continue;
        parts.push_back({*it, visible});
        // A translucent layer leaves the area uncovered, so the layers below supply those same
        // pixels too.
        if (!it->translucent)
            uncovered -= it->rect;
    }
    std::reverse(parts.begin(), parts.end());
    return parts;
}

} // namespace velmora::x11::glass
