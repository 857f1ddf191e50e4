#pragma once

class QQuickWindow;

namespace velmora::desktop {

// A panel whose content is a Qt Quick scene: the notch panel hosts the control panel this way.
// The panel owns the window; hosts put their root item into its content item.
class QuickPanelSurface {
public:
    QuickPanelSurface() = default;
    QuickPanelSurface(const QuickPanelSurface&) = delete;
    QuickPanelSurface& operator=(const QuickPanelSurface&) = delete;
    virtual ~QuickPanelSurface() = default;

    // The Qt Quick window that is the panel on screen (software scene graph).
    virtual QQuickWindow* quickWindow() = 0;
};

} // namespace velmora::desktop
