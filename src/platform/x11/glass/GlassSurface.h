#pragma once

#include "platform/x11/glass/GlassImage.h"
#include "platform/x11/glass/GlassSource.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <optional>

class QPainter;

namespace velmora::x11 {

// The frosted picture of one glass panel: what lies beneath it (and a margin around it), blurred.
// It is read once before the panel first shows, then again where the source says what lies beneath
// has changed (only there, and as far as the blur reaches), or all of it when the panel has moved
// past what was read. Until a picture exists, and wherever it does not reach, the glass is opaque
// and dark: unblurred content never shows.
class GlassSurface {
public:
    GlassSurface(GlassSource& source, QWidget& widget, glass::FrostLevel level = glass::kMaskFrost,
                 int refreshesPerSecond = GlassSource::kMaxRefreshesPerSecond);
    ~GlassSurface();
    GlassSurface(const GlassSurface&) = delete;
    GlassSurface& operator=(const GlassSurface&) = delete;

    // Reads and blurs all of it now.
    void refresh();
    // Reads and blurs what changed since the last refresh, and paints it at once.
    void refreshChanged();
    // The panel moved or changed size.
    void geometryChanged();
    // Where the panel's window is on the root, in device pixels, as its owner placed it (Qt's
    // own geometry is in scaled units and rounded).
    void setPanelRect(const QRect& device);
    // The panel's window rides inside window `inside` (0: on the root) at `rect`, in that window's
    // coordinates: the glass reads that window's other children, which move with it.
    void setPlace(std::uint32_t inside, const QRect& rect);
    std::uint32_t inside() const { return inside_; }
    // Whether what was read no longer matches what lies beneath.
    bool isStale() const { return stale_; }
    // All of it needs reading again.
    void markStale() {
        stale_ = true;
        whole_ = true;
    }
    // What lies beneath changed within `rect` (root coordinates).
    void markChanged(const QRect& rect);
    // Whether the panel is on screen; hidden glass waits until it shows again.
    bool isShown() const;
    // The panel's rectangle and the rectangle read, in the coordinates of the window it lies in
    // (the root's unless it rides inside another; physical pixels).
    QRect panelRect() const;
    QRect readArea() const { return area_; }
    // Paints the glass into the panel's own coordinates; `exposed` is the part to paint, if not all.
    // A tint other than the last one darkens all of the frosted picture anew.
    void paint(QPainter& painter, const QRectF& bounds, double tint, double radius,
               const QRectF& exposed = {});
    // Refreshes so far (shown in a window property when VELMORA_GLASS_DEBUG is set, for tests).
    int refreshes() const { return refreshes_; }

    // Pacing, kept by the source: the shortest time between two refreshes, and when the next may be.
    int minInterval() const { return minInterval_; }
    qint64 notBefore() const { return notBefore_; }
    void setNotBefore(qint64 ms) { notBefore_ = ms; }

private:
    // Reads what lies beneath `local` (aligned, read-area coordinates) and frosts it; returns the part
    // of the frosted picture that changed. Clears the read area when the screen cannot be read.
    QRect frostFrom(const QRect& local);
    void show(const QRect& changed);
    void publishCount();

    // Panels may outlive the platform by a deferred delete at shutdown.
    QPointer<GlassSource> source_;
    QPointer<QWidget> widget_;
    glass::Frost frost_;
    // Where what lies beneath is composed when several windows make it up: kept, so that a change
    // is read in place.
    QImage picture_;
    QRect area_;
    std::optional<QRect> placed_;
    std::uint32_t inside_ = 0;
    QRegion changed_;
    bool stale_ = false;
    bool whole_ = true;
    int refreshes_ = 0;
    bool debug_ = false;
    int minInterval_;
    qint64 notBefore_ = 0;
};

} // namespace velmora::x11
