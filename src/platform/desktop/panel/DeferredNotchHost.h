#pragma once

#include "platform/Panel.h"
#include "platform/desktop/panel/PanelViews.h"

#include <QPointer>
#include <QWindow>
#include <functional>
#include <memory>

namespace velmora::desktop {

class StripWindow;

// Hosts the control panel in the notch panel in two steps: the strip, drawn by the panel's own window
// at once, then the views (Qt Quick), right after the strip's first frame or at once when the panel
// opens first. The views are made by `load` when first needed: starting Qt Quick and the QML engine
// costs more than everything else before the strip is on screen.
class DeferredNotchHost : public NotchContentHost {
public:
    using Loader = std::function<std::unique_ptr<PanelViews>()>;
    explicit DeferredNotchHost(Loader load);
    ~DeferredNotchHost() override;

    // `panel` must be a StripSurface; any other panel is left as it is.
    void host(Panel& panel, Model& model) override;
    double measureExpandedHeight(Model& model, double width, double availableHeight) override;
    void release(Model& model) override;

    // The views' window once it has replaced the strip.
    QWindow* viewsWindow() const { return content_.data(); }

private:
    // The views, loaded on first use; null when they cannot be.
    PanelViews* views();
    // Replace the strip by the views now, if it is still up.
    void showViews();

    Loader load_;
    std::unique_ptr<PanelViews> views_;
    bool loadFailed_ = false;
    QPointer<StripWindow> strip_;
    Model* model_ = nullptr;
    QPointer<QWindow> content_;
};

} // namespace velmora::desktop
