#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <cstdint>
#include <vector>

class QPainter;

namespace velmora::x11::glass {

// How a picture is frosted: shrunk by `downscale` (each block averaged), blurred by `boxPasses` box
// passes of `boxRadius` on the shrunk picture (three box passes are close to a Gaussian), enlarged
// again. The cost follows the picture's size, not the blur's width: a wider blur shrinks further.
// The passes sum in 16 bits: blocks of at most 16 x 16 pixels, boxes of at most 15.
struct FrostLevel {
    int downscale;
    int boxRadius;
    int boxPasses;
    constexpr bool fitsSixteenBits() const {
        return downscale >= 1 && downscale <= 16 && boxRadius >= 0 && boxRadius <= 7;
    }
};
// A Gaussian of about 14 pixels at full size, wider than the strokes and the gaps of 24 pt text, so
// no glyph of that size or smaller can be told from another.
constexpr FrostLevel kMaskFrost{4, 3, 3};
// The cover hides the whole screen: a wider blur (about 20 pixels) from a picture shrunk twice as
// far, which costs a quarter of the mask's per pixel.
constexpr FrostLevel kCoverFrost{8, 2, 3};
static_assert(kMaskFrost.fitsSixteenBits() && kCoverFrost.fitsSixteenBits());

// The part of the screen around a panel that the blur reads: it keeps the edges of the glass as soft
// as its middle, and lets a panel that moves a little be redrawn from what was already read.
constexpr int kMargin = 48;
// What glass shows where nothing has been read yet (just shown, moved past what was read, or the
// screen cannot be read at all): opaque and dark, never the content beneath.
constexpr QRgb kUnreadColour = 0xff3a3a3e;

// The frosted picture of an area, kept up to date piece by piece: when part of what lies beneath
// changes, only that part is shrunk again, and only as far as the blur reaches is blurred and
// enlarged again. Its buffers live as long as the area keeps its size.
class Frost {
public:
    explicit Frost(FrostLevel level = kMaskFrost) : level_(level) { Q_ASSERT(level.fitsSixteenBits()); }

    // Starts over for an area of `size`; nothing is frosted until `update` has seen all of it.
    void reset(QSize size);
    QSize size() const { return out_.size(); }
    // `rect` grown to whole blocks of the shrunk picture and cut to the area: what `update` needs.
    QRect align(const QRect& rect) const;
    // The pixels of `rect` (aligned, area coordinates) changed; they start at `pixels`, rows `stride`
    // bytes apart, RGB32 (the top byte is ignored). Returns the part of the image that changed.
    QRect update(const QRect& rect, const uchar* pixels, qsizetype stride);
    // How far beyond a changed pixel the frosted picture changes, in full-size pixels.
    int reach() const { return (level_.boxPasses * level_.boxRadius + 2) * level_.downscale; }
    // Darkens the picture by black at `alpha` (0 to 1), all of it at once and every update after.
    void setTint(double alpha);
    // The frosted picture, tinted (opaque RGB32, the area's size).
    const QImage& image() const { return out_; }
    void setDevicePixelRatio(qreal ratio) { out_.setDevicePixelRatio(ratio); }

    // Where each full-size pixel samples the small picture: the two neighbours and the weight (of
    // 256) of the second.
    struct Tap {
        int first;
        int second;
        int weight;
    };

private:
    void shrink(const QRect& blocks, const QRect& rect, const uchar* pixels, qsizetype stride);
    void blur(const QRect& blocks, const QRect& reached);
    QRect enlarge(const QRect& reached);
    void shadeBytes();
    // Enlarges all of the picture again from the stretched rows, at the present tint.
    void shadeAll();

    FrostLevel level_;
    QImage small_;     // the area shrunk, not yet blurred
    QImage blurred_;   // the area shrunk and blurred
    QImage stretched_; // each blurred row stretched to full width
    QImage out_;       // the full-size frosted picture
    std::vector<Tap> across_;
    std::vector<std::uint16_t> acrossWeights_; // the weight of each byte of a full-size row
    std::vector<QRgb> firsts_;
    std::vector<QRgb> seconds_;
    std::uint16_t shade_ = 256;             // what is left of each colour after the tint, of 256
    std::vector<std::uint16_t> shadeBytes_; // the shade of each byte of a full-size row
    std::vector<Tap> down_;
    std::vector<std::uint16_t> sums_;
    std::vector<std::uint8_t> work_;
    std::vector<std::uint8_t> spare_;
    std::vector<std::uint8_t> padded_;
};

// `source` frosted at `level`. Same size, RGB32.
QImage frost(const QImage& source, FrostLevel level = kMaskFrost);

// `colour` under black at `tint`, as `Frost::setTint` darkens its picture.
QRgb tinted(QRgb colour, double tint);

// Paints glass into `bounds`: the frosted picture (tinted already, see `Frost::setTint`) with its
// top-left corner at `offset` (bounds' coordinates), the unread colour under black at `tint` where
// it does not reach, clipped to corners of `radius`. Everything it paints is opaque. `exposed`,
// when given, is the only part that needs painting (the rest is already on screen).
void paintGlass(QPainter& painter, const QRectF& bounds, const QImage& frosted, QPoint offset, double tint,
                double radius, const QRectF& exposed = {});

} // namespace velmora::x11::glass
