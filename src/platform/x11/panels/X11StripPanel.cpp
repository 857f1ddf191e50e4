/*
 * Shows a Qt strip window as a panel that bypasses the window manager, and keeps the content
 * window inside it at the panel's size. The constructor creates the window before handing it to
 * the base class, and the overrides then show, hide and resize it through a guarded pointer. Sizes
 * go straight to the X server, both when geometry is applied and when the content changes.
 */
#include "platform/x11/panels/X11StripPanel.h"

#include "platform/x11/session/X11Connection.h"

#include <algorithm>
#include <xcb/xcb.h>

namespace velmora::x11 {

X11StripPanel::X11StripPanel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level)
    : X11Panel(stacking, kind, frame, level), window_(new desktop::StripWindow) {
    window_->setFlags(flags(false));
    window_->setContentSizedNatively(true);
    window_->create();
    adopt(window_);
    // Content that arrives after the last geometry change still gets the current size this way.
    QObject::connect(window_, &desktop::StripWindow::contentChanged, window_,
                     [this] { sizeContent(targetGeometry().size()); });
}

X11StripPanel::~X11StripPanel() {
    if (window_) {
        window_->hide();
        // Deletion waits for the event loop, so a handler of this window still running can return
        // first.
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

void X11StripPanel::applyGeometry(const QRect& geometry) {
    // The strip follows the window's size as Qt hears of it from the server; the views' window is
    // sized here, in the same device pixels as ours.
    sizeContent(geometry.size());
}

void X11StripPanel::sizeContent(QSize size) {
    QWindow* content = window_ ? window_->content() : nullptr;
    xcb_connection_t* c = connection();
    // Without a platform handle, winId() would force the native window into being, so sizing is
    // skipped.
    if (!content || !content->handle() || !c)
        return;
    // X rejects a zero width or height: 0 by 30 is sent as 1 by 30. Values must follow the mask's
    // bit order.
    const std::uint32_t values[] = {0, 0, static_cast<std::uint32_t>(std::max(1, size.width())),
                                    static_cast<std::uint32_t>(std::max(1, size.height()))};
    xcb_configure_window(c, static_cast<xcb_window_t>(content->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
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
    // setFlags replaces the whole set, so the fixed flags are passed again with the input one.
    window_->setFlags(flags(transparent));
    // The views' window takes pointer input of its own.
    if (QWindow* content = window_->content())
        content->setFlag(Qt::WindowTransparentForInput, transparent);
}

} // namespace velmora::x11
