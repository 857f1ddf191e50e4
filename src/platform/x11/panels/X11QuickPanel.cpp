/*
 * Backs a panel with a frameless QQuickWindow, which the constructor creates hidden and hands to
 * the base class through adopt(); showing, hiding and input changes then arrive through the
 * overridden hooks.
 */
#include "platform/x11/panels/X11QuickPanel.h"

#include <QQuickWindow>
#include <QSurfaceFormat>

namespace velmora::x11 {

X11QuickPanel::X11QuickPanel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level)
    : X11Panel(stacking, kind, frame, level), window_(new QQuickWindow) {
    QSurfaceFormat format = window_->format();
    // Ask for alpha before create(): a native X11 window's visual is fixed once it exists.
    format.setAlphaBufferSize(8);
    window_->setFormat(format);
    window_->setColor(Qt::transparent);
    window_->setFlags(flags(false));
    window_->create();
    adopt(window_);
}

X11QuickPanel::~X11QuickPanel() {
    // Null if the window was already destroyed elsewhere; deleteLater() lets handlers still
    // running on it finish.
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
}

Qt::WindowFlags X11QuickPanel::flags(bool transparent) const {
    // setFlags() replaces the whole set, so both input states must repeat these.
    Qt::WindowFlags f = Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                        Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (transparent)
        f |= Qt::WindowTransparentForInput;
    return f;
}

TintLayer* X11QuickPanel::installGlass(bool, bool, double) { return nullptr; }
void X11QuickPanel::setContentView(CustomView*) {}
void X11QuickPanel::setNeedsDisplay() {
    if (window_)
        window_->update();
}
// The action is dropped and callers get null.
PushButton* X11QuickPanel::addCentredButton(const QString&, std::function<void()>) { return nullptr; }

void X11QuickPanel::applyGeometry(const QRect&) {
    // The scene follows the window's size as Qt hears of it from the server.
}

void X11QuickPanel::showNative() {
    if (window_)
        window_->show();
}

void X11QuickPanel::hideNative() {
    if (window_)
        window_->hide();
}

void X11QuickPanel::applyInputTransparency(bool transparent) {
    if (window_)
        window_->setFlags(flags(transparent));
}

} // namespace velmora::x11
