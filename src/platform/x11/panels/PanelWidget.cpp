#include "platform/x11/panels/PanelWidget.h"

#include "platform/x11/glass/GlassImage.h"
#include "platform/x11/glass/GlassSurface.h"
#include "platform/x11/glass/KWinBlur.h"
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
#include <algorithm>
#include <cmath>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace velmora::x11 {

namespace {

constexpr double kCornerRadius = 14;
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 36;

} // namespace

PanelWidget::PanelWidget(bool translucent, bool alpha) : translucent_(translucent), alpha_(alpha) {
    if (translucent || alpha)
        setAttribute(Qt::WA_TranslucentBackground); // Qt clears each frame to transparent first
    else
        setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(false);
}

void PanelWidget::setView(CustomView* view) {
    view_ = view;
    setCursor(view && view->cursor() == CursorShape::crosshair ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

PanelWidget::~PanelWidget() {
    if (blurring_ && blur_)
        blur_->release();
}

void PanelWidget::setGlass(std::optional<Glass> glass, GlassSource* source, KWinBlur* blur) {
    if (blurring_ && blur_)
        blur_->release();
    blurring_ = false;
    if (blur_ && blur_ != blur)
        disconnect(blur_, nullptr, this, nullptr);
    glass_ = glass;
    source_ = source;
    blur_ = blur;
    surface_.reset();
    if (blur_)
        connect(blur_, &KWinBlur::activeChanged, this, &PanelWidget::blurChanged, Qt::UniqueConnection);
    const bool frosted = glass_ && !glass_->solid && source_;
    // Only a window of its own is the compositor's to blur: inside another window's frame the
    // tint would lie over that window's content unblurred.
    if (frosted && blur_ && (translucent_ || alpha_) && blur_->active() && !inside_) {
        blurring_ = true;
        blur_->hold();
        setBlurRegion(true);
    } else {
        setBlurRegion(false);
        if (frosted)
            makeSurface();
    }
    setBackgroundPixel();
    updateShape();
    update();
}

void PanelWidget::makeSurface() {
    surface_ = std::make_unique<GlassSurface>(
        *source_, *this, glass_->cover ? glass::kCoverFrost : glass::kMaskFrost,
        glass_->cover ? GlassSource::kCoverRefreshesPerSecond : GlassSource::kMaxRefreshesPerSecond);
    if (inside_)
        surface_->setPlace(inside_, insideRect_);
    else if (deviceGeometry_.isValid())
        surface_->setPanelRect(deviceGeometry_);
}

void PanelWidget::setBackgroundPixel() {
    // Qt leaves its windows without a background, so between mapping and the first paint the
    // server would show whatever lay there, unblurred. An opaque background of the glass's own
    // dark (black when solid) fills that moment; glass the compositor blurs starts see-through,
    // since the blur is all it shows anyway.
    xcb_connection_t* c = connection();
    if (!glass_ || !c || !windowHandle())
        return;
    std::uint32_t pixel = glass_->solid ? 0u : (glass::kUnreadColour & 0xffffffu);
    if ((translucent_ || alpha_) && !blurring_)
        pixel |= 0xff000000u; // the window's own alpha: opaque even where a compositor blends
    xcb_change_window_attributes(c, std::uint32_t(winId()), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(c);
}

void PanelWidget::setBlurRegion(bool on) {
    xcb_connection_t* c = connection();
    if (!blur_ || !c || !windowHandle())
        return;
    const std::uint32_t atom = blur_->regionAtom();
    if (!atom)
        return;
    const auto self = static_cast<xcb_window_t>(winId());
    if (on) // no rectangles: the whole window (the compositor clips it to the window's shape)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, self, atom, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    else
        xcb_delete_property(c, self, atom);
    xcb_flush(c);
}

void PanelWidget::blurChanged(bool active) {
    if (!glass_ || glass_->solid || !source_ || !(translucent_ || alpha_))
        return;
    if (active && !blurring_ && !inside_)
        useCompositorBlur();
    else if (!active && blurring_)
        useOwnFrost();
}

void PanelWidget::useCompositorBlur() {
    // The window asks for the blur before it turns see-through, so the compositor never shows it
    // clear: the tint alone then lies over what the compositor blurs.
    setBlurRegion(true);
    blurring_ = true;
    blur_->hold();
    surface_.reset(); // nothing is read or frosted any more
    setBackgroundPixel();
    if (isVisible())
        repaint();
}

void PanelWidget::useOwnFrost() {
    // Our own glass goes on screen, opaque, before the window stops asking for the blur: there is
    // no frame between the two in which what lies beneath shows clear. First the glass's opaque
    // dark, at once (reading and frosting the screen takes longer): when the compositor goes away,
    // the server gives the window a new picture copied from what lies beneath it, clear, and draws
    // it as it is (alpha ignored) until we paint over it.
    blurring_ = false;
    if (blur_)
        blur_->release();
    makeSurface();
    setBackgroundPixel();
    if (isVisible()) {
        repaint();
        if (xcb_connection_t* c = connection())
            xcb_flush(c);
        surface_->refresh();
        repaint();
    }
    setBlurRegion(false);
}

void PanelWidget::setDeviceGeometry(const QRect& geometry) {
    const bool resized = geometry.size() != deviceGeometry_.size();
    deviceGeometry_ = geometry;
    if (resized)
        updateShape();
    if (surface_ && !inside_)
        surface_->setPanelRect(geometry);
}

void PanelWidget::setInside(std::uint32_t parent, const QRect& rect) {
    inside_ = parent;
    insideRect_ = rect;
    // Told before the window moves in: our own frost is on screen before the compositor's blur,
    // which does not reach inside another window, is given up.
    if (parent && blurring_)
        useOwnFrost();
    else if (surface_)
        surface_->setPlace(parent, rect);
    if (!parent)
        setDeviceGeometry(rect);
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
    // so no black corners show. Cut in device pixels: Qt's own mask is in its units, which at
    // 200 % cut the curve in steps of two pixels, away from the curve the glass is painted with.
    xcb_connection_t* c = connection();
    if (!c || !windowHandle())
        return;
    const auto self = static_cast<xcb_window_t>(winId());
    if (glass_ && glass_->rounded && !translucent_) {
        const double ratio = devicePixelRatioF();
        const QSize size =
            deviceGeometry_.isValid() ? deviceGeometry_.size() : (QSizeF(this->size()) * ratio).toSize();
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerRadius * ratio,
                            kCornerRadius * ratio);
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : QRegion(path.toFillPolygon().toPolygon()))
            rects.push_back({static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(r.y()),
                             static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, self, 0,
                             0, static_cast<std::uint32_t>(rects.size()), rects.data());
    } else {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, self, 0, 0, XCB_NONE);
    }
    xcb_flush(c);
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
    if (!seeThrough() && (!glass_ || glass_->rounded))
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
        } else if (blurring_) {
            painter.setBrush(QColor(0, 0, 0, qRound(std::clamp(glass_->tintAlpha, 0.0, 1.0) * 255)));
            painter.drawRoundedRect(bounds, radius, radius);
        } else if (surface_) {
            surface_->paint(painter, bounds, glass_->tintAlpha, radius, exposed);
        } else {
            glass::paintGlass(painter, bounds, QImage(), QPoint(), glass_->tintAlpha, radius, exposed);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    if (view_) {
        // Views draw in points; this window's own units differ from them on a screen whose scale
        // differs from the primary's.
        const double units = unitsPerPoint();
        painter.scale(units, units);
        desktop::QPainterCanvas canvas(painter, height() / units);
        view_->draw(canvas, {width() / units, height() / units});
    }
}

bool PanelWidget::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType != "xcb_generic_event_t")
        return QWidget::nativeEvent(eventType, message, result);
    // Qt reports pointer events through X Input 2 where the server has it, in 16.16 fixed point.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto fixed = [](xcb_input_fp1616_t v) { return v / 65536.0; };
    std::optional<DevicePointer> seen;
    if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
        const auto* ge = static_cast<const xcb_ge_generic_event_t*>(message);
        const xcb_query_extension_reply_t* input =
            connection() ? xcb_get_extension_data(connection(), &xcb_input_id) : nullptr;
        if (input && input->present && ge->extension == input->major_opcode &&
            (ge->event_type == XCB_INPUT_BUTTON_PRESS || ge->event_type == XCB_INPUT_BUTTON_RELEASE ||
             ge->event_type == XCB_INPUT_MOTION)) {
            const auto* e = static_cast<const xcb_input_button_press_event_t*>(message);
            seen =
                DevicePointer{{fixed(e->event_x), fixed(e->event_y)}, {fixed(e->root_x), fixed(e->root_y)}};
        }
    } else if (const std::uint8_t type = event->response_type & 0x7f;
               type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE || type == XCB_MOTION_NOTIFY) {
        const auto* e = static_cast<const xcb_button_press_event_t*>(message);
        seen =
            DevicePointer{{double(e->event_x), double(e->event_y)}, {double(e->root_x), double(e->root_y)}};
    }
    if (seen) {
        constexpr std::size_t kRecent = 64;
        if (pointerSeen_.size() >= kRecent)
            pointerSeen_.pop_front();
        pointerSeen_.push_back(*seen);
    }
    return QWidget::nativeEvent(eventType, message, result);
}

MouseEvent PanelWidget::toViewEvent(const QMouseEvent* event) {
    // The server's own position for this event: the oldest seen that Qt's rounded one comes from.
    // (Qt skips some events, such as motion with no button down, so earlier ones may be passed.)
    const double units = devicePixelRatioF();
    std::optional<DevicePointer> exact;
    while (!pointerSeen_.empty()) {
        const DevicePointer seen = pointerSeen_.front();
        pointerSeen_.pop_front();
        const QPointF off = seen.local / units - event->position();
        if (std::abs(off.x()) <= 0.5 + 1e-6 && std::abs(off.y()) <= 0.5 + 1e-6) {
            exact = seen;
            break;
        }
    }
    const ScreenSpace space = ScreenSpace::current();
    const QPointF local = exact ? exact->local / space.ratio() : event->position() / unitsPerPoint();
    const QPointF root = exact ? exact->root : ScreenSpace::deviceFromQt(event->globalPosition());
    // Views have their origin at the bottom-left corner.
    const double tall =
        deviceGeometry_.isValid() ? deviceGeometry_.height() / space.ratio() : height() / unitsPerPoint();
    return {{local.x(), tall - local.y()}, space.toSeam(root)};
}

double PanelWidget::unitsPerPoint() const {
    return ScreenSpace::current().ratio() / devicePixelRatioF();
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
