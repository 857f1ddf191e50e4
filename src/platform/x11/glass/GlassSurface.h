#pragma once

#include "platform/x11/glass/GlassSource.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;

namespace velmora::x11 {

// The frosted picture of one glass panel: what lies beneath it (and a margin around it), blurred.
// It is read once before the panel first shows, then again when the source says what lies beneath
// has changed or when the panel has moved past what was read. Until a picture exists, and wherever
// it does not reach, the glass is opaque and dark: unblurred content never shows.
class GlassSurface {
public:
    GlassSurface(GlassSource& source, QWidget& widget);
    ~GlassSurface();
    GlassSurface(const GlassSurface&) = delete;
    GlassSurface& operator=(const GlassSurface&) = delete;

    // Reads and blurs now.
    void refresh();
    // The panel moved or changed size.
    void geometryChanged();
    // Whether what was read no longer matches what lies beneath.
    bool isStale() const { return stale_; }
    void markStale() { stale_ = true; }
    // Whether the panel is on screen; hidden glass waits until it shows again.
    bool isShown() const;
    // The panel's rectangle and the rectangle read, in root coordinates (physical pixels).
    QRect panelRect() const;
    QRect readArea() const { return area_; }
    // Paints the glass into the panel's own coordinates.
    void paint(QPainter& painter, const QRectF& bounds, double tint, double radius) const;
    // Refreshes so far (shown in a window property when VELMORA_GLASS_DEBUG is set, for tests).
    int refreshes() const { return refreshes_; }

private:
    void publishCount();

    // Panels may outlive the platform by a deferred delete at shutdown.
    QPointer<GlassSource> source_;
    QPointer<QWidget> widget_;
    QImage frosted_;
    QRect area_;
    bool stale_ = false;
    int refreshes_ = 0;
    bool debug_ = false;
};

} // namespace velmora::x11
