/*
 * Each call draws one primitive on a borrowed painter between save and restore, so its pen, brush,
 * font and hints do not leak into the next. Coordinates arrive with y up and are mirrored against
 * height_ just before drawing, which needs height_ to match the view. The painter must outlive the
 * canvas.
 */
#include "platform/desktop/panel/QPainterCanvas.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace velmora::desktop {

namespace {

QColor toQColor(Color c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

// Flipped: the rectangle's top edge in the device is the view's maxY.
QRectF flip(const Rect& r, double height) { return {r.x, height - (r.y + r.height), r.width, r.height}; }

} // namespace

void QPainterCanvas::fillRect(const Rect& r, Color c) {
    painter_.save();
    // Set explicitly so that a translucent colour blends even if the painter came in with another
    // mode.
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // With height_ 100, a rectangle at y 10 and 20 high gets its top at 100 - (10 + 20) = 70.
    painter_.fillRect(flip(r, height_), toQColor(c));
    painter_.restore();
}

void QPainterCanvas::fillRoundedRect(const Rect& r, double radius, Color c) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(toQColor(c));
    painter_.drawRoundedRect(flip(r, height_), radius, radius);
    painter_.restore();
}

// The stroke is centred on the outline, so a width of 2 reaches 1 unit outside `r`.
void QPainterCanvas::strokeRoundedRect(const Rect& r, double radius, Color c, double width) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    QPen pen(toQColor(c));
    pen.setWidthF(width);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawRoundedRect(flip(r, height_), radius, radius);
    painter_.restore();
}

void QPainterCanvas::fillOval(const Rect& r, Color c) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(toQColor(c));
    painter_.drawEllipse(flip(r, height_));
    painter_.restore();
}

void QPainterCanvas::strokeLine(Point a, Point b, Color c, double width) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing);
    QPen pen(toQColor(c));
    pen.setWidthF(width);
    pen.setCapStyle(Qt::RoundCap);
    painter_.setPen(pen);
    painter_.drawLine(QPointF(a.x, height_ - a.y), QPointF(b.x, height_ - b.y));
    painter_.restore();
}

// `at` is the left end of the baseline; only its y is flipped, so the glyphs stay upright. A size
// of 12.5 becomes 13 pixels, and 0 becomes 1 because Qt rejects a pixel size of zero.
void QPainterCanvas::drawText(const QString& text, Point at, Color c, double pointSize, bool mediumWeight) {
    painter_.save();
    painter_.setRenderHint(QPainter::TextAntialiasing);
    QFont font = QGuiApplication::font();
    // Sizes are in points of the logic's space, which are our logical pixels.
    font.setPixelSize(std::max(1, static_cast<int>(pointSize + 0.5)));
    font.setWeight(mediumWeight ? QFont::Medium : QFont::Normal);
    painter_.setFont(font);
    painter_.setPen(toQColor(c));
    painter_.drawText(QPointF(at.x, height_ - at.y), text);
    painter_.restore();
}

} // namespace velmora::desktop
