#include "platform/x11/panels/PanelWidget.h"

#include "platform/x11/glass/GlassImage.h"
#include "platform/x11/glass/GlassSurface.h"
#include "platform/x11/keyboard/KeyTranslation.h"
#include "platform/desktop/panel/QPainterCanvas.h"
#include "platform/x11/session/X11Connection.h"
#include "platform/x11/session/X11Coordinates.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <xcb/xcb.h>

namespace velmora::x11 {

namespace {

constexpr double kCornerRadius = 14;
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 36;

} // namespace

PanelWidget::PanelWidget() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(false);
}

void PanelWidget::setView(CustomView* view) {
    view_ = view;
    setCursor(view && view->cursor() == CursorShape::crosshair ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

PanelWidget::~PanelWidget() = default;

void PanelWidget::setGlass(std::optional<Glass> glass, GlassSource* source) {
    glass_ = glass;
    surface_.reset();
    if (glass_ && !glass_->solid && source)
        surface_ = std::make_unique<GlassSurface>(
            *source, *this, glass_->cover ? glass::kCoverFrost : glass::kMaskFrost,
            glass_->cover ? GlassSource::kCoverRefreshesPerSecond : GlassSource::kMaxRefreshesPerSecond);
    // Qt leaves its windows without a background, so between mapping and the first paint the
    // server would show whatever lay there, unblurred. An opaque background of the glass's own
    // dark (black when solid) fills that moment.
    xcb_connection_t* c = connection();
    if (glass_ && c && windowHandle()) {
        const std::uint32_t pixel = glass_->solid ? 0u : (glass::kUnreadColour & 0xffffffu);
        xcb_change_window_attributes(c, std::uint32_t(winId()), XCB_CW_BACK_PIXEL, &pixel);
        xcb_flush(c);
    }
    updateShape();
    update();
}

void PanelWidget::setTintAlpha(double alpha) {
    if (glass_)
        glass_->tintAlpha = alpha;
    if (isVisible())
        repaint();
}

void PanelWidget::prepareToShow() {
    if (surface_)
        surface_->refresh();
}

void PanelWidget::setBackdrop(QImage backdrop) {
    backdrop_ = std::move(backdrop);
    update();
}

QPushButton* PanelWidget::addCentredButton(const QString& title, std::function<void()> action) {
    auto* button = new QPushButton(title, this);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    // The action may close this very panel; it runs on a copy so that nothing it owns is freed
    // while it runs.
    connect(button, &QPushButton::clicked, this, [action] {
        std::function<void()> run = action;
        if (run)
            run();
    });
    buttons_.push_back(button);
    centreButtons();
    button->show();
    return button;
}

void PanelWidget::centreButtons() {
    for (QPushButton* b : buttons_)
        b->move((width() - kButtonWidth) / 2, (height() - kButtonHeight) / 2);
}

void PanelWidget::updateShape() {
    // Rounded corners without a compositor: the window itself is cut to shape (SHAPE extension),
    // so no black corners show.
    if (glass_ && glass_->rounded) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateShape();
    centreButtons();
    if (surface_)
        surface_->geometryChanged();
}

void PanelWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (surface_)
        surface_->geometryChanged();
}

void PanelWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF bounds(rect());
    const QRectF exposed(event->rect());
    if (!glass_ || glass_->rounded)
        painter.fillRect(exposed, Qt::black);
    if (!backdrop_.isNull())
        painter.drawImage(bounds, backdrop_);
    if (glass_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double radius = glass_->rounded ? kCornerRadius : 0;
        if (glass_->solid) {
            painter.setBrush(Qt::black);
            painter.drawRoundedRect(bounds, radius, radius);
        } else if (surface_) {
            surface_->paint(painter, bounds, glass_->tintAlpha, radius, exposed);
        } else {
            glass::paintGlass(painter, bounds, QImage(), QPoint(), glass_->tintAlpha, radius, exposed);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (view_) {
        desktop::QPainterCanvas canvas(painter, height());
        view_->draw(canvas, {double(width()), double(height())});
    }
}

MouseEvent PanelWidget::toViewEvent(const QMouseEvent* event) const {
    const QPointF local = event->position();
    return {{local.x(), height() - local.y()}, ScreenSpace::current().toSeam(event->globalPosition())};
}

void PanelWidget::mousePressEvent(QMouseEvent* event) {
    QPointer<PanelWidget> self(this);
    if (!view_)
        return;
    if (event->button() == Qt::LeftButton) {
        leftDown_ = true;
        view_->mouseDown(toViewEvent(event));
        // The press may have moved our window to another parent (a tied mask leaves its window
        // while dragged), and the server ends the press's own grab when it does: the rest of the
        // drag comes to us however fast the pointer runs ahead, until the release.
        if (self && leftDown_)
            grabMouse();
    } else if (event->button() == Qt::RightButton) {
        view_->rightMouseDown(toViewEvent(event));
    }
    if (self)
        update();
}

void PanelWidget::mouseMoveEvent(QMouseEvent* event) {
    QPointer<PanelWidget> self(this);
    if (view_ && leftDown_ && (event->buttons() & Qt::LeftButton))
        view_->mouseDragged(toViewEvent(event));
    if (self)
        update();
}

void PanelWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftDown_)
        return;
    leftDown_ = false;
    releaseMouse();
    QPointer<PanelWidget> self(this);
    if (view_)
        view_->mouseUp(toViewEvent(event));
    if (self)
        update();
}

void PanelWidget::keyPressEvent(QKeyEvent* event) {
    if (!view_ || !view_->keyDown(toKeyEvent(*event)))
        QWidget::keyPressEvent(event);
}

} // namespace velmora::x11
