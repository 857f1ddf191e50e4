#pragma once

#include <QImage>
#include <QPoint>
#include <QRectF>

class QPainter;

namespace velmora::x11::glass {

// How far a picture is shrunk before it is blurred: blurring a quarter-size picture costs a
// sixteenth and, enlarged again, reads as a much wider blur.
constexpr int kDownscale = 4;
// Radius of each box pass on the shrunk picture, and how many passes (three box passes are close to
// a Gaussian). Together: a Gaussian of about 14 pixels at full size, wider than the strokes and the
// gaps of 24 pt text, so no glyph of that size or smaller can be told from another.
constexpr int kBoxRadius = 3;
constexpr int kBoxPasses = 3;
// The part of the screen around a panel that the blur reads: it keeps the edges of the glass as soft
// as its middle, and lets a panel that moves a little be redrawn from what was already read.
constexpr int kMargin = 48;
// What glass shows where nothing has been read yet (just shown, moved past what was read, or the
// screen cannot be read at all): opaque and dark, never the content beneath.
constexpr QRgb kUnreadColour = 0xff3a3a3e;

// `source` blurred so strongly that text up to 24 pt is unreadable. Same size, RGB32.
QImage frost(const QImage& source);

// A box blur of radius `radius` along rows and then columns, edges clamped, in place (RGB32).
void boxBlur(QImage& image, int radius);

// Paints glass into `bounds`: the frosted picture with its top-left corner at `offset` (bounds'
// coordinates), the unread colour where it does not reach, black at `tint` over all, clipped to
// corners of `radius`. Everything it paints is opaque.
void paintGlass(QPainter& painter, const QRectF& bounds, const QImage& frosted, QPoint offset, double tint,
                double radius);

} // namespace velmora::x11::glass
