#pragma once

#include "masks/MaskView.h"
#include "masks/OverlayPanel.h"
#include "platform/Accessibility.h"
#include "windows/WindowAnchor.h"

#include <QUuid>
#include <optional>

namespace velmora {

// A mask on screen: its panel plus what the history and the tracking loop need to know about it.
class MaskPanel : public OverlayPanel {
public:
    using OverlayPanel::OverlayPanel;

    QUuid id = QUuid::createUuid();
    bool solid = false;
    TintLayer* tint = nullptr;            // the glass tint; none for a solid mask
    MaskView* handle = nullptr;           // the mask's view, owned by the panel
    std::optional<WindowAnchor> anchor;   // the window it is tied to
    Size size;                            // its own size; the frame may be cut down to its window
    std::optional<AXElement> axWindow;    // cached accessibility window of the anchor
    bool onOtherTab = false;              // its window shows another tab
    bool dragging = false;                // the user is moving or resizing it
    bool trackedHidden = false;           // the tracking loop has ordered it out

    // Rides inside its anchor's window while it has one and is not being dragged (a drag may
    // leave the window; the edit's end ties it where it lands).
    void syncTie() {
        const std::uint32_t wanted = anchor && !dragging ? anchor->windowID : 0;
        if (window().tiedWindow() != wanted)
            window().tieTo(wanted);
    }
};

} // namespace velmora
