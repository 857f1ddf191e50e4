#include "platform/x11/panels/X11WidgetPanel.h"

#include "platform/x11/glass/KWinBlur.h"
#include "platform/x11/panels/PanelWidget.h"
#include "platform/x11/session/X11Coordinates.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace velmora::x11 {

class X11WidgetPanel::Tint : public TintLayer {
public:
    explicit Tint(PanelWidget* widget) : widget_(widget) {}
    void rebind(PanelWidget* widget) {
        widget_ = widget;
        setAlpha(alpha_);
    }
    void setAlpha(double alpha) override {
        alpha_ = alpha;
        if (widget_)
            widget_->setTintAlpha(alpha);
    }
    double alpha() const override { return alpha_; }

private:
    QPointer<PanelWidget> widget_;
    double alpha_ = 0;
};

class X11WidgetPanel::Button : public PushButton {
public:
    explicit Button(QPushButton* button) : button_(button) {}
    QString title() const override { return button_ ? button_->text() : QString(); }

private:
    QPointer<QPushButton> button_;
};

namespace {

Qt::WindowFlags flagsFor(PanelKind kind, bool transparentForInput) {
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                            Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (kind == PanelKind::mask)
        flags |= Qt::WindowDoesNotAcceptFocus;
    if (transparentForInput)
        flags |= Qt::WindowTransparentForInput;
    return flags;
}

} // namespace

X11WidgetPanel::X11WidgetPanel(X11Stacking& stacking, GlassSource& glass, PanelKind kind, const Rect& frame,
                               int level, X11Ties* ties, bool translucent, KWinBlur* blur)
    : X11Panel(stacking, kind, frame, level, ties), translucent_(translucent), glass_(glass), blur_(blur) {
    makeWidget();
}

X11WidgetPanel::~X11WidgetPanel() {
    release();
    dropWidget();
}

void X11WidgetPanel::makeWidget() {
    // Under KWin, masks and covers get an alpha channel so their glass can be the compositor's blur;
    // anywhere else they stay opaque 24-bit windows.
    const bool alpha = !translucent_ && blur_ && (kind() == PanelKind::mask || kind() == PanelKind::cover) &&
                       blur_->present();
    widget_ = new PanelWidget(translucent_, alpha);
    widget_->setWindowFlags(flagsFor(kind(), ignoresMouseEvents()));
    widget_->winId(); // the native window exists from now on, hidden
    adopt(widget_->windowHandle());
}

void X11WidgetPanel::dropWidget() {
    // The panel may go away from inside one of its own widget's event handlers (a click that
    // closes it): the widget is hidden now and deleted once the handler has returned.
    if (widget_) {
        widget_->setView(nullptr);
        widget_->hide();
        widget_->deleteLater();
    }
    widget_ = nullptr;
}

bool X11WidgetPanel::rebuildNative() {
    if (!buttons_.empty())
        return false;
    dropWidget();
    makeWidget();
    if (look_)
        widget_->setGlass(*look_, look_->solid ? nullptr : &glass_, blur_);
    if (view_)
        widget_->setView(view_);
    if (tint_)
        tint_->rebind(widget_);
    return true;
}

TintLayer* X11WidgetPanel::installGlass(bool solid, bool rounded, double density) {
    tint_.reset();
    if (!widget_)
        return nullptr;
    look_ = PanelWidget::Glass{solid, rounded, solid ? 0.0 : density, kind() == PanelKind::cover};
    widget_->setGlass(*look_, solid ? nullptr : &glass_, blur_);
    reattach();
    if (solid)
        return nullptr;
    tint_ = std::make_unique<Tint>(widget_);
    tint_->setAlpha(density);
    return tint_.get();
}

void X11WidgetPanel::setContentView(CustomView* view) {
    view_ = view;
    if (widget_)
        widget_->setView(view);
}

void X11WidgetPanel::setNeedsDisplay() {
    if (widget_)
        widget_->update();
}

PushButton* X11WidgetPanel::addCentredButton(const QString& title, std::function<void()> action) {
    if (!widget_)
        return nullptr;
    buttons_.push_back(std::make_unique<Button>(widget_->addCentredButton(title, std::move(action))));
    return buttons_.back().get();
}

void X11WidgetPanel::applyGeometry(const QRect& geometry) {
    if (widget_)
        widget_->setDeviceGeometry(geometry);
}

void X11WidgetPanel::placedIn(std::uint32_t parent, const QRect& rect) {
    if (widget_)
        widget_->setInside(parent, rect);
}

void X11WidgetPanel::showNative() {
    if (widget_)
        widget_->show();
}

void X11WidgetPanel::hideNative() {
    if (widget_)
        widget_->hide();
}

void X11WidgetPanel::applyInputTransparency(bool transparent) {
    if (!widget_)
        return;
    // Changing QWidget's flags would recreate the window; the native window takes the new flag in
    // place (an empty input shape), and the widget is told without being recreated.
    const Qt::WindowFlags flags = flagsFor(kind(), transparent);
    widget_->overrideWindowFlags(flags);
    if (QWindow* window = widget_->windowHandle())
        window->setFlags(flags);
}

void X11WidgetPanel::aboutToShow() {
    if (widget_)
        widget_->prepareToShow();
    // A display that composites shows the screen through the view's dim layer, live.
    if (kind() != PanelKind::selection || !widget_ || translucent_)
        return;
    // Without a compositor a window cannot be see-through: the overlay shows the screen as it was
    // when the selection began, dimmed by the view.
    // The screen takes its part in its own units, about its top-left corner.
    const QRect area = targetGeometry();
    QScreen* screen = ScreenSpace::screenAtDevice(QPointF(area.center()));
    if (!screen)
        return;
    const double ratio = screen->devicePixelRatio();
    const QRectF inScreen(QPointF(area.topLeft() - screen->geometry().topLeft()) / ratio,
                          QSizeF(area.size()) / ratio);
    const QRect local = inScreen.toAlignedRect();
    widget_->setBackdrop(screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage());
}

} // namespace velmora::x11
