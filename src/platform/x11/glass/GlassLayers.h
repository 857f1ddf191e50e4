#pragma once

#include <QRect>
#include <QRegion>
#include <cstdint>
#include <vector>

namespace velmora::x11::glass {

// A window beneath our panels, as the capture sees it.
struct Layer {
    std::uint32_t window = 0;
    // Its outer rectangle (border included) in root coordinates.
    QRect rect;
    // Drawn with an alpha channel: what lies below it shows through, so it hides nothing.
    bool translucent = false;
};

// A layer and the part of the captured area it has to supply.
struct LayerPart {
    Layer layer;
    QRegion visible;
};

// The layers that show in `area`, bottom to top, each with the part of `area` it shows; `stack`
// is bottom to top. Windows hidden by opaque windows above are dropped, so each pixel is read
// from the server about once however many windows are piled up.
std::vector<LayerPart> visibleParts(const std::vector<Layer>& stack, const QRect& area);

} // namespace velmora::x11::glass
