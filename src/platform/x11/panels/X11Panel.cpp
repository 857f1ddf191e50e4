#include "platform/x11/panels/X11Panel.h"

#include "platform/x11/panels/X11Ties.h"
#include "platform/x11/panels/X11Stacking.h"
#include "platform/x11/session/X11Connection.h"
#include "platform/x11/session/X11Coordinates.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace velmora::x11 {

X11Panel::X11Panel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level, X11Ties* ties)
    : stacking_(stacking), ties_(ties), kind_(kind), frame_(frame), level_(level) {}

X11Panel::~X11Panel() {
    stopAnimation();
    release();
    if (ties_)
        ties_->forget(this);
}

void X11Panel::release() {
    if (ties_)
        ties_->leave(this);
    if (window_) {
        giveFocusBack();
        stacking_.remove(window_);
    }
    window_ = nullptr;
    parent_ = 0;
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
        if (kind_ == PanelKind::mask) {
            // What the server uncovers before we paint (a reparent, a resize) is black, never what
            // lies beneath.
            const std::uint32_t black = 0;
            xcb_change_window_attributes(c, static_cast<xcb_window_t>(window_->winId()), XCB_CW_BACK_PIXEL,
                                         &black);
        }
    }
    placeOnRoot(targetGeometry());
}

std::uint32_t X11Panel::nativeId() const {
    return window_ && window_->handle() ? static_cast<std::uint32_t>(window_->winId()) : 0;
}

void X11Panel::tieTo(std::uint32_t windowNumber) {
    if (windowNumber == tiedTo_)
        return;
    tiedTo_ = windowNumber;
    reattach();
}

void X11Panel::reattach() {
    if (!ties_ || !window_ || closed_)
        return;
    std::uint32_t wanted = 0;
    if (tiedTo_ && canRide())
        wanted = ties_->topLevelOf(tiedTo_).value_or(0);
    if (wanted == parent_) {
        if (parent_)
            parentResized();
        return;
    }
    moveTo(wanted);
}

void X11Panel::moveTo(std::uint32_t parent) {
    xcb_connection_t* c = connection();
    const std::uint32_t self = nativeId();
    if (!c || !self)
        return;
    const bool visible = window_->isVisible();
    const QRect root = targetGeometry();
    if (parent) {
        if (!parent_)
            stacking_.remove(window_);
        parent_ = parent;
        // Watched before anything is read: a window manager still setting the frame up may move
        // the window inside it right after, and that change must reach us.
        ties_->ride(this, parent_, tiedTo_);
        clientOffset_ = ties_->clientOffset(tiedTo_, parent);
        // Where the parent is now: the list may not have caught up with a window just framed anew,
        // and the panel stays where it is on screen. Later moves come with the list they were
        // computed from.
        lastNative_ = root.translated(-ties_->originNow(parent_));
        // Told first: glass that leaned on the compositor's blur puts its own frost up before it
        // moves where no compositor blurs.
        placedIn(parent_, lastNative_);
        xcb_reparent_window(c, self, parent_, static_cast<std::int16_t>(lastNative_.x()),
                            static_cast<std::int16_t>(lastNative_.y()));
        if (visible)
            ties_->raise(this);
    } else {
        ties_->leave(this);
        parent_ = 0;
        xcb_reparent_window(c, self, rootWindow(), static_cast<std::int16_t>(root.x()),
                            static_cast<std::int16_t>(root.y()));
        placedIn(0, root);
        stacking_.add(window_, level_);
        if (visible)
            stacking_.bringToFront(window_);
    }
    xcb_flush(c);
}

void X11Panel::parentResized() {
    if (!parent_ || !ties_)
        return;
    clientOffset_ = ties_->clientOffset(tiedTo_, parent_);
    placeNative();
}

void X11Panel::placeNative() {
    if (!window_)
        return;
    const QRect root = targetGeometry();
    if (!parent_) {
        placeOnRoot(root);
        return;
    }
    // Riding: the server moves us with the parent, so only a change of place inside it is sent.
    // The parent's origin comes from the same list the frame was computed from.
    const QRect native = root.translated(-ties_->parentOrigin(tiedTo_, parent_, clientOffset_));
    if (native == lastNative_)
        return;
    lastNative_ = native;
    applyGeometry(root);
    configureNative(native);
    placedIn(parent_, native);
}

void X11Panel::configureNative(const QRect& geometry) {
    xcb_connection_t* c = connection();
    const std::uint32_t self = nativeId();
    if (!c || !self)
        return;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(geometry.x()),
                                    static_cast<std::uint32_t>(geometry.y()),
                                    static_cast<std::uint32_t>(std::max(1, geometry.width())),
                                    static_cast<std::uint32_t>(std::max(1, geometry.height()))};
    xcb_configure_window(c, self,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c);
}

void X11Panel::nativeLost() {
    if (rebuilding_ || closed_ || !window_)
        return;
    rebuilding_ = true;
    const bool visible = window_->isVisible();
    const std::uint32_t tie = tiedTo_;
    release();
    if (rebuildNative()) {
        tiedTo_ = 0;
        tieTo(tie);
        if (visible)
            orderFrontRegardless();
    }
    rebuilding_ = false;
}

void X11Panel::placeOnRoot(const QRect& geometry) {
    onRoot_ = geometry;
    configureNative(geometry);
    applyGeometry(geometry);
}

QRect X11Panel::targetGeometry() const {
    return ScreenSpace::current().covering(frame_);
}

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
    placeNative();
}

void X11Panel::animateFrame(const Rect& frame, double duration) {
    stopAnimation();
    const QRect from = onRoot_;
    frame_ = frame;
    if (!window_)
        return;
    const QRect to = targetGeometry();
    if (from == to || duration <= 0 || !window_->isVisible() || parent_) {
        placeNative();
        return;
    }
    animation_ = new QVariantAnimation;
    animation_->setStartValue(from);
    animation_->setEndValue(to);
    animation_->setDuration(static_cast<int>(duration * 1000));
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, animation_,
                     [this](const QVariant& value) { placeOnRoot(value.toRect()); });
    animation_->start();
}

void X11Panel::setLevel(int level) {
    level_ = level;
    if (window_ && !parent_)
        stacking_.setLevel(window_, level);
}

void X11Panel::orderFrontRegardless() {
    if (closed_ || !window_)
        return;
    if (tiedTo_ && !parent_)
        reattach(); // the window may be back
    if (!window_->isVisible()) {
        aboutToShow();
        showNative();
        // Showing applies the geometry Qt keeps, in its own units and in root coordinates: place
        // it again.
        lastNative_ = QRect();
        placeNative();
    }
    if (parent_)
        ties_->raise(this);
    else
        stacking_.bringToFront(window_);
}

void X11Panel::orderOut() {
    if (!window_)
        return;
    giveFocusBack();
    hideNative();
    stacking_.hidden(window_);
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
