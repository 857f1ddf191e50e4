#include "platform/x11/panels/X11StripPanel.h"

namespace velmora::x11 {

X11StripPanel::X11StripPanel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level)
    : X11Panel(stacking, kind, frame, level), window_(new desktop::StripWindow) {
    window_->setFlags(flags(false));
    window_->create();
    adopt(window_);
}

X11StripPanel::~X11StripPanel() {
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
}

Qt::WindowFlags X11StripPanel::flags(bool transparent) const {
    Qt::WindowFlags f = Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                        Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (transparent)
        f |= Qt::WindowTransparentForInput;
    return f;
}

TintLayer* X11StripPanel::installGlass(bool, bool, double) {
    return nullptr;
}
void X11StripPanel::setContentView(CustomView*) {}
void X11StripPanel::setNeedsDisplay() {
    if (window_)
        window_->update();
}
PushButton* X11StripPanel::addCentredButton(const QString&, std::function<void()>) {
    return nullptr;
}

void X11StripPanel::applyGeometry(const QRect&) {
    // The strip and the views follow the window's size as Qt hears of it from the server.
}

void X11StripPanel::showNative() {
    if (window_)
        window_->show();
}

void X11StripPanel::hideNative() {
    if (window_)
        window_->hide();
}

void X11StripPanel::applyInputTransparency(bool transparent) {
    if (!window_)
        return;
    window_->setFlags(flags(transparent));
    // The views' window takes pointer input of its own.
    if (QWindow* content = window_->content())
        content->setFlag(Qt::WindowTransparentForInput, transparent);
}

} // namespace velmora::x11
