#include "platform/x11/panels/X11Panel.h"

#include "platform/x11/session/X11Connection.h"
#include "platform/x11/session/X11Coordinates.h"
#include "platform/x11/panels/X11Stacking.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace velmora::x11 {

X11Panel::X11Panel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level)
    : stacking_(stacking), kind_(kind), frame_(frame), level_(level) {}

X11Panel::~X11Panel() {
    stopAnimation();
    if (window_) {
        giveFocusBack();
        stacking_.remove(window_);
    }
}

QString X11Panel::titleFor(PanelKind kind) {
    switch (kind) {
    case PanelKind::mask:
        return QStringLiteral("Velmora mask");
    case PanelKind::notch:
        return QStringLiteral("Velmora controls");
    case PanelKind::selection:
        return QStringLiteral("Velmora selection");
    case PanelKind::cover:
        return QStringLiteral("Velmora cover");
    }
    return QStringLiteral("Velmora");
}

void X11Panel::adopt(QWindow* window) {
    window_ = window;
    window_->setTitle(titleFor(kind_));
    // Nothing may ever stand above a cover, not even for a moment.
    stacking_.add(window_, level_, kind_ == PanelKind::cover);
    // Compositor rules and tests find our windows by class, whatever the executable is called.
    if (xcb_connection_t* c = connection()) {
        static const char wmClass[] = "velmora\0Velmora";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window_->winId()),
                            XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
    }
    applyGeometry(targetGeometry());
}

QRect X11Panel::targetGeometry() const { return toWindowGeometry(ScreenSpace::current().fromSeam(frame_)); }

void X11Panel::stopAnimation() {
    if (animation_) {
        animation_->stop();
        animation_->deleteLater();
        animation_ = nullptr;
    }
}

void X11Panel::setFrame(const Rect& frame) {
    stopAnimation();
    frame_ = frame;
    if (window_)
        applyGeometry(targetGeometry());
}

void X11Panel::animateFrame(const Rect& frame, double duration) {
    stopAnimation();
    const QRect from = window_ ? window_->geometry() : QRect();
    frame_ = frame;
    if (!window_)
        return;
    const QRect to = targetGeometry();
    if (from == to || duration <= 0 || !window_->isVisible()) {
        applyGeometry(to);
        return;
    }
    animation_ = new QVariantAnimation;
    animation_->setStartValue(from);
    animation_->setEndValue(to);
    animation_->setDuration(static_cast<int>(duration * 1000));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, animation_,
                     [this](const QVariant& value) { applyGeometry(value.toRect()); });
    animation_->start();
}

void X11Panel::setLevel(int level) {
    level_ = level;
    if (window_)
        stacking_.setLevel(window_, level);
}

void X11Panel::orderFrontRegardless() {
    if (closed_ || !window_)
        return;
    if (!window_->isVisible()) {
        aboutToShow();
        showNative();
    }
    stacking_.bringToFront(window_);
}

void X11Panel::orderOut() {
    if (!window_)
        return;
    giveFocusBack();
    hideNative();
}

void X11Panel::close() {
    if (closed_)
        return;
    stopAnimation();
    orderOut();
    closed_ = true;
}

bool X11Panel::isVisible() const { return window_ && window_->isVisible(); }

void X11Panel::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouse_)
        return;
    ignoresMouse_ = ignores;
    if (window_)
        applyInputTransparency(ignores);
}

void X11Panel::makeKey() {
    if (kind_ == PanelKind::mask || closed_ || !window_ || !window_->isVisible())
        return;
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const auto self = static_cast<xcb_window_t>(window_->winId());
    if (auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
        if (focus->focus != self && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT)
            previousFocus_ = focus->focus;
        std::free(focus);
    }
    // The window manager never focuses override-redirect windows: we take the keyboard ourselves.
    // Focus, not a grab: global shortcuts keep working and nothing is held if we stall.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, self, XCB_CURRENT_TIME);
    xcb_flush(c);
    window_->requestActivate();
}

void X11Panel::giveFocusBack() {
    xcb_connection_t* c = connection();
    if (!c || !window_ || !window_->handle())
        return;
    const auto self = static_cast<xcb_window_t>(window_->winId());
    const std::uint32_t previous = previousFocus_;
    previousFocus_ = 0;
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!focus)
        return;
    const bool ours = focus->focus == self;
    std::free(focus);
    if (!ours)
        return;
    // The window may be gone by now; an error is harmless, so check it quietly.
    xcb_void_cookie_t cookie = xcb_set_input_focus_checked(
        c, XCB_INPUT_FOCUS_POINTER_ROOT, previous ? previous : std::uint32_t(XCB_INPUT_FOCUS_POINTER_ROOT), XCB_CURRENT_TIME);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie))
        std::free(error);
}

} // namespace velmora::x11
