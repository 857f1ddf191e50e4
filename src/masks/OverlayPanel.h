#pragma once

#include "platform/Panel.h"
#include "platform/View.h"

#include <memory>

namespace velmora {

// One of our borderless panels: masks, selection overlays, covers and the notch panel alike.
// It owns its platform window and its content view; only the level and the content differ.
class OverlayPanel {
public:
    OverlayPanel(std::unique_ptr<Panel> window);
    virtual ~OverlayPanel();
    OverlayPanel(const OverlayPanel&) = delete;
    OverlayPanel& operator=(const OverlayPanel&) = delete;

    Panel& window() const { return *window_; }
    Rect frame() const { return window_->frame(); }
    void setFrame(const Rect& frame) { window_->setFrame(frame); }
    int level() const { return window_->level(); }
    void setLevel(int level) { window_->setLevel(level); }
    void orderFrontRegardless() { window_->orderFrontRegardless(); }
    void orderOut() { window_->orderOut(); }
    void close() { window_->close(); }
    bool isClosed() const { return window_->isClosed(); }
    bool isVisible() const { return window_->isVisible(); }

    // Install the view drawn on top and fed the panel's events; the panel keeps it.
    void setContentView(std::unique_ptr<CustomView> view);
    CustomView* contentView() const { return view_.get(); }

private:
    std::unique_ptr<Panel> window_;
    std::unique_ptr<CustomView> view_;
};

} // namespace velmora
