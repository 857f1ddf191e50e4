#include "masks/OverlayPanel.h"

namespace velmora {

OverlayPanel::OverlayPanel(std::unique_ptr<Panel> window) : window_(std::move(window)) {}

OverlayPanel::~OverlayPanel() {
    // A panel dropped from its list has been closed already; this only guards against a window
    // outliving the object that draws it.
    window_->setContentView(nullptr);
    if (!window_->isClosed())
        window_->close();
}

void OverlayPanel::setContentView(std::unique_ptr<CustomView> view) {
    if (view_)
        view_->setWindow(nullptr);
    view_ = std::move(view);
    if (view_)
        view_->setWindow(window_.get());
    window_->setContentView(view_.get());
}

} // namespace velmora
