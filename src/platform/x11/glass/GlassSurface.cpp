/*
 * Keeps the blurred picture behind one glass panel up to date and paints it. Changes gather
 * through markChanged or markStale until a refresh reads pixels from the source, either everything
 * in the panel plus its margin or just the changed pieces. Both kinds of refresh go through
 * frostFrom, which feeds the pixels to the frost, and end in show, which repaints the widget. The
 * read area ties it together: it is kept in the coordinates of the window the glass lies in, the
 * frosted picture starts at its top left corner, and an empty one means there is no picture.
 */
#include "platform/x11/glass/GlassSurface.h"

#include "platform/x11/glass/GlassImage.h"
#include "platform/x11/glass/GlassSource.h"
#include "platform/x11/session/X11Connection.h"
#include "platform/x11/session/X11Coordinates.h"

#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace velmora::x11 {

namespace {

// More separate changes than this are read as one rectangle around them all.
constexpr int kMostPieces = 3;

} // namespace

// The interval is rounded up so the rate is never exceeded: 30 refreshes a second give 1029 / 30 =
// 34 ms, where plain division would give 33. The rate must not be zero.
GlassSurface::GlassSurface(GlassSource& source, QWidget& widget, glass::FrostLevel level, int refreshesPerSecond)
    : source_(&source), widget_(&widget), frost_(level), debug_(!qEnvironmentVariableIsEmpty("VELMORA_GLASS_DEBUG")),
      minInterval_((1000 + refreshesPerSecond - 1) / refreshesPerSecond) {
    source_->attach(this);
}

GlassSurface::~GlassSurface() {
    // The pointer is null once the source has been destroyed, and then there is nothing to detach
    // from.
    if (source_) {
        source_->detach(this);
        if (inside_)
            source_->leave(inside_);
    }
}

bool GlassSurface::isShown() const { return widget_ && widget_->isVisible(); }

QRect GlassSurface::panelRect() const {
    if (!widget_)
        return {};
    if (placed_)
        return *placed_;
    const QScreen* screen = widget_->screen();
    if (!screen)
        return widget_->geometry();
    return ScreenSpace::deviceFromQt(*screen, QRectF(widget_->geometry())).toRect();
}

void GlassSurface::setPanelRect(const QRect& device) {
    setPlace(inside_, device);
}

// Within the same window a new rectangle only shifts the glass, and an unchanged one does nothing.
// Going to another window discards the picture and moves the source's watch from the old window to
// the new one.
void GlassSurface::setPlace(std::uint32_t inside, const QRect& rect) {
    if (inside == inside_) {
        if (placed_ == rect)
            return;
        placed_ = rect;
        geometryChanged();
        return;
    }
    const std::uint32_t left = inside_;
    inside_ = inside;
    placed_ = rect;
    // What was read lies in another window's coordinates: nothing of it is kept.
    area_ = QRect();
    frost_.reset({});
    if (!source_)
        return;
    source_->enter(inside_);
    if (left)
        source_->leave(left);
    // Read at once where it now lies: until then it would show its opaque dark.
    if (isShown())
        refresh();
    else
        markStale();
}

void GlassSurface::markChanged(const QRect& rect) {
    stale_ = true;
    // Once everything has to be read again, single rectangles add nothing, so they are not
    // collected.
    if (!whole_)
        changed_ += rect;
}

void GlassSurface::refresh() {
    stale_ = false;
    whole_ = false;
    changed_ = QRegion();
    if (!widget_)
        return;
    const QRect panel = panelRect();
    const QRect wanted = panel.adjusted(-glass::kMargin, -glass::kMargin, glass::kMargin, glass::kMargin);
    area_ = source_ ? wanted.intersected(source_->areaOf(inside_)) : QRect();
    if (area_.isEmpty()) {
        area_ = QRect();
        frost_.reset({});
    } else {
        frost_.reset(area_.size());
        frost_.setDevicePixelRatio(widget_->devicePixelRatioF());
        frostFrom(QRect(QPoint(0, 0), area_.size()));
        if (area_.isEmpty())
            frost_.reset({});
    }
    ++refreshes_;
    publishCount();
    show(QRect());
}

// Falls back to a full refresh when there is no picture yet, when the panel reaches past what was
// read, or when part of the read area can no longer be read.
void GlassSurface::refreshChanged() {
    if (whole_ || area_.isEmpty() || !area_.contains(panelRect()) ||
        (source_ && !source_->areaOf(inside_).contains(area_))) {
        refresh();
        return;
    }
    stale_ = false;
    // From window to picture coordinates: with the read area at (100, 50), a change at (120, 60)
    // becomes (20, 10).
    const QRegion changed = changed_.intersected(area_).translated(-area_.topLeft());
    changed_ = QRegion();
    if (changed.isEmpty())
        return;
    QRegion pieces;
    if (changed.rectCount() > kMostPieces)
        pieces = changed.boundingRect();
    else
        pieces = changed;
    QRect shown;
    for (const QRect& piece : pieces) {
        shown |= frostFrom(frost_.align(piece));
        // A failed read has emptied the read area, so the remaining pieces have no origin to be
        // placed from.
        if (area_.isEmpty())
            break;
    }
    if (area_.isEmpty()) {
        frost_.reset({});
        shown = QRect();
    }
    ++refreshes_;
    publishCount();
    show(shown);
}

QRect GlassSurface::frostFrom(const QRect& local) {
    const QRect beneath = local.translated(area_.topLeft());
    if (!source_) {
        area_ = QRect();
        return {};
    }
    // Most often one window lies beneath all of it: frosted straight from where the server wrote it.
    qsizetype stride = 0;
    if (const std::uint8_t* pixels = source_->readInPlace(beneath, &stride, inside_))
        return frost_.update(local, pixels, stride);
    if (picture_.size() != area_.size())
        picture_ = QImage(area_.size(), QImage::Format_RGB32);
    if (!source_->read(beneath, picture_, local.topLeft(), inside_)) {
        area_ = QRect();
        return {};
    }
    // The composed picture is as large as the read area, so local coordinates index it directly,
    // at four bytes per pixel.
    return frost_.update(local, picture_.constScanLine(local.y()) + local.x() * 4, picture_.bytesPerLine());
}

// An empty rectangle stands for the whole widget.
void GlassSurface::show(const QRect& changed) {
    if (!widget_)
        return;
    if (!widget_->isVisible() || changed.isEmpty()) {
        widget_->update();
        return;
    }
    // Painted before returning, so that what the refresh cost is measured whole.
    const qreal ratio = widget_->devicePixelRatioF();
    const QRect inPanel = changed.translated(area_.topLeft() - panelRect().topLeft());
    // Rounded outwards, so that with a fractional ratio the logical pixels only partly covered by
    // the change are repainted too.
    const QRect logical = QRectF(QPointF(inPanel.topLeft()) / ratio, QSizeF(inPanel.size()) / ratio).toAlignedRect();
    const QRect part = logical.intersected(widget_->rect());
    if (!part.isEmpty())
        widget_->repaint(part);
}

void GlassSurface::geometryChanged() {
    if (!widget_)
        return;
    // Within what was read the picture only shifts; past it, the rest shows dark until the next read.
    if (source_ && !area_.contains(panelRect()))
        source_->requestRefresh(this);
    widget_->update();
}

void GlassSurface::paint(QPainter& painter, const QRectF& bounds, double tint, double radius,
                         const QRectF& exposed) {
    frost_.setTint(tint);
    QPoint offset;
    const QImage& frosted = frost_.image();
    if (widget_ && !frosted.isNull()) {
        const qreal ratio = widget_->devicePixelRatioF();
        // Usually negative, as the picture starts in the margin: a read area 20 device pixels left
        // of the panel gives -10 at ratio 2.
        offset = (QPointF(area_.topLeft() - panelRect().topLeft()) / ratio).toPoint();
    }
    glass::paintGlass(painter, bounds, frosted, offset, tint, radius, exposed);
}

// Waits for a server reply on each call, which only debug runs pay for.
void GlassSurface::publishCount() {
    xcb_connection_t* c = connection();
    if (!debug_ || !c || !widget_)
        return;
    static const char name[] = "_VELMORA_GLASS_REFRESHES";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    if (!atom)
        return;
    const std::uint32_t count = std::uint32_t(refreshes_);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, std::uint32_t(widget_->winId()), atom->atom, XCB_ATOM_CARDINAL,
                        32, 1, &count);
    xcb_flush(c);
    std::free(atom);
}

} // namespace velmora::x11
