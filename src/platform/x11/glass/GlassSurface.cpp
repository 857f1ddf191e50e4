#include "platform/x11/glass/GlassSurface.h"

#include "platform/x11/glass/GlassImage.h"
#include "platform/x11/glass/GlassSource.h"
#include "platform/x11/session/X11Connection.h"

#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace velmora::x11 {

GlassSurface::GlassSurface(GlassSource& source, QWidget& widget)
    : source_(&source), widget_(&widget), debug_(!qEnvironmentVariableIsEmpty("VELMORA_GLASS_DEBUG")) {
    source_->attach(this);
}

GlassSurface::~GlassSurface() {
    if (source_)
        source_->detach(this);
}

bool GlassSurface::isShown() const { return widget_ && widget_->isVisible(); }

QRect GlassSurface::panelRect() const {
    if (!widget_)
        return {};
    const qreal ratio = widget_->devicePixelRatioF();
    const QRect logical = widget_->geometry();
    return {(QPointF(logical.topLeft()) * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize()};
}

void GlassSurface::refresh() {
    stale_ = false;
    if (!widget_)
        return;
    const QRect panel = panelRect();
    const QRect wanted = panel.adjusted(-glass::kMargin, -glass::kMargin, glass::kMargin, glass::kMargin);
    QRect area;
    const QImage picture = source_ ? source_->read(wanted, &area) : QImage();
    if (picture.isNull()) {
        frosted_ = QImage();
        area_ = QRect();
    } else {
        frosted_ = glass::frost(picture);
        frosted_.setDevicePixelRatio(widget_->devicePixelRatioF());
        area_ = area;
    }
    ++refreshes_;
    publishCount();
    widget_->update();
}

void GlassSurface::geometryChanged() {
    if (!widget_)
        return;
    // Within what was read the picture only shifts; past it, the rest shows dark until the next read.
    if (source_ && !area_.contains(panelRect()))
        source_->requestRefresh(this);
    widget_->update();
}

void GlassSurface::paint(QPainter& painter, const QRectF& bounds, double tint, double radius) const {
    QPoint offset;
    if (widget_ && !frosted_.isNull()) {
        const qreal ratio = widget_->devicePixelRatioF();
        offset = (QPointF(area_.topLeft() - panelRect().topLeft()) / ratio).toPoint();
    }
    glass::paintGlass(painter, bounds, frosted_, offset, tint, radius);
}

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
