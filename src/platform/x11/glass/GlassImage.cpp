#include "platform/x11/glass/GlassImage.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

// The loops over bytes below are written so that the compiler turns them into vector code: plain
// arrays, no branches inside, 16-bit sums.

// Where the processor has AVX2 the loops below run 32 bytes at a time instead of 16; which of the
// two is used is settled once, when the program is loaded.
#if defined(__x86_64__) && defined(__GNUC__)
#define VELMORA_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_WIDE_LOOPS
#endif

namespace velmora::x11::glass {

namespace {

std::vector<Frost::Tap> taps(int outLength, int inLength, int factor) {
    std::vector<Frost::Tap> result(static_cast<std::size_t>(outLength));
    for (int i = 0; i < outLength; ++i) {
        // Source position (2i + 1 - factor) / (2 factor), pixel centres aligned, in whole and
        // fractional parts.
        const int numerator = 2 * i + 1 - factor;
        const int denominator = 2 * factor;
        const int whole =
            numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator);
        const int fraction = numerator - whole * denominator;
        result[std::size_t(i)] = {std::clamp(whole, 0, inLength - 1), std::clamp(whole + 1, 0, inLength - 1),
                                  fraction * 256 / denominator};
    }
    return result;
}

// The full-size pixels [first, last) whose taps read any of the small pixels [from, to).
std::pair<int, int> tapsReading(const std::vector<Frost::Tap>& taps, int from, int to) {
    int first = 0;
    const int n = int(taps.size());
    while (first < n && taps[std::size_t(first)].second < from)
        ++first;
    int last = first;
    while (last < n && taps[std::size_t(last)].first < to)
        ++last;
    return {first, last};
}

// Byte by byte: out = (a * (256 - w) + b * w) / 256, then darkened by its byte of `shade` (of 256).
VELMORA_WIDE_LOOPS void mixBytes(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                                 const std::uint16_t* __restrict shade, std::uint8_t* __restrict out,
                                 int count, std::uint16_t weight) {
    const std::uint16_t keep = std::uint16_t(256 - weight);
    for (int i = 0; i < count; ++i) {
        // Every step kept to 16 bits, so that the compiler keeps to 16-bit lanes.
        const auto mixed =
            std::uint16_t(std::uint16_t(std::uint16_t(a[i] * keep) + std::uint16_t(b[i] * weight)) >> 8);
        out[i] = std::uint8_t(std::uint16_t(std::uint16_t(mixed * shade[i]) + 128) >> 8);
    }
}

// The same with a weight for each byte.
VELMORA_WIDE_LOOPS void mixBytesEach(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                                     const std::uint16_t* __restrict weights, std::uint8_t* __restrict out,
                                     int count) {
    for (int i = 0; i < count; ++i)
        out[i] = std::uint8_t(
            (std::uint16_t(a[i] * std::uint16_t(256 - weights[i])) + std::uint16_t(b[i] * weights[i])) >> 8);
}

// Division by the box's width, rounded, as a 16-bit multiplication that keeps the high half: the
// one multiplication SSE2 has for 8 lanes at once, and the compiler uses it only for a constant
// multiplier, so the box's radius is a template argument. Exact for boxes narrower than 16 pixels:
// the multiplier's excess times the largest sum stays below one step of the quotient.
template <int Radius> inline std::uint8_t boxAverage(std::uint16_t sum) {
    constexpr int window = 2 * Radius + 1;
    static_assert(window < 16);
    if constexpr (window == 1) {
        return std::uint8_t(sum);
    } else {
        constexpr std::uint16_t half = window / 2;
        constexpr std::uint16_t multiplier = (65536 + window - 1) / window;
        // Narrowed to 16 bits before 8: the form the compiler knows as a high-half multiplication.
        const auto quotient = std::uint16_t((std::uint32_t(std::uint16_t(sum + half)) * multiplier) >> 16);
        return std::uint8_t(quotient);
    }
}

// One box pass along each row of a `width` x `height` picture of 4-byte pixels, edges repeated:
// each row is first copied between `Radius` repeats of its end pixels, then the window's bytes are
// added up from shifted copies of the row, which needs no carried sum and so runs 16 bytes at a time.
template <int Radius>
void boxRows(const std::uint8_t* in, std::uint8_t* out, int width, int height,
             std::vector<std::uint8_t>& padded, std::vector<std::uint16_t>& sums) {
    const std::ptrdiff_t line = std::ptrdiff_t(width) * 4;
    padded.resize(std::size_t(width + 2 * Radius) * 4);
    sums.resize(std::size_t(line));
    std::uint16_t* __restrict s = sums.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = in + y * line;
        std::uint8_t* p = padded.data();
        for (int i = 0; i < Radius; ++i)
            std::memcpy(p + i * 4, row, 4);
        std::memcpy(p + Radius * 4, row, std::size_t(line));
        for (int i = 0; i < Radius; ++i)
            std::memcpy(p + (Radius + width + i) * 4, row + line - 4, 4);
        // Output x is the sum of p[x .. x + 2 Radius] (padded pixels).
        const std::uint8_t* __restrict first = p;
        for (std::ptrdiff_t i = 0; i < line; ++i)
            s[i] = first[i];
        for (int k = 1; k <= 2 * Radius; ++k) {
            const std::uint8_t* __restrict shifted = p + k * 4;
            for (std::ptrdiff_t i = 0; i < line; ++i)
                s[i] = std::uint16_t(s[i] + shifted[i]);
        }
        std::uint8_t* __restrict dst = out + y * line;
        for (std::ptrdiff_t i = 0; i < line; ++i)
            dst[i] = boxAverage<Radius>(s[i]);
    }
}

// One box pass down the columns, a whole row at a time.
template <int Radius>
void boxColumns(const std::uint8_t* in, std::uint8_t* out, int width, int height,
                std::vector<std::uint16_t>& sums) {
    const int line = width * 4;
    sums.assign(std::size_t(line), 0);
    std::uint16_t* __restrict s = sums.data();
    auto row = [&](int y) { return in + std::ptrdiff_t(std::clamp(y, 0, height - 1)) * line; };
    for (int y = -Radius; y <= Radius; ++y) {
        const std::uint8_t* __restrict r = row(y);
        for (int i = 0; i < line; ++i)
            s[i] = std::uint16_t(s[i] + r[i]);
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* __restrict dst = out + std::ptrdiff_t(y) * line;
        for (int i = 0; i < line; ++i)
            dst[i] = boxAverage<Radius>(s[i]);
        const std::uint8_t* __restrict entering = row(y + Radius + 1);
        const std::uint8_t* __restrict leaving = row(y - Radius);
        for (int i = 0; i < line; ++i)
            s[i] = std::uint16_t(s[i] + entering[i] - leaving[i]);
    }
}

// The bytes of `count` rows of `line` bytes, `stride` apart, added up.
VELMORA_WIDE_LOOPS void addRows(const std::uint8_t* rows, qsizetype stride, int count,
                                std::uint16_t* __restrict sums, int line) {
    std::fill(sums, sums + line, std::uint16_t(0));
    for (int y = 0; y < count; ++y) {
        const std::uint8_t* __restrict row = rows + y * stride;
        for (int i = 0; i < line; ++i)
            sums[i] = std::uint16_t(sums[i] + row[i]);
    }
}

template <int Radius>
inline void boxPasses(std::uint8_t* work, std::uint8_t* spare, int width, int height, int passes,
                      std::vector<std::uint8_t>& padded, std::vector<std::uint16_t>& sums) {
    for (int pass = 0; pass < passes; ++pass) {
        boxRows<Radius>(work, spare, width, height, padded, sums);
        boxColumns<Radius>(spare, work, width, height, sums);
    }
}

// `passes` box passes of `radius` over `work` (`spare` is as large, and is left with nothing useful).
// The loops made for each radius are all called from here, so that all of them get the wide vectors.
VELMORA_WIDE_LOOPS void boxBlur(int radius, std::uint8_t* work, std::uint8_t* spare, int width, int height,
                                int passes, std::vector<std::uint8_t>& padded,
                                std::vector<std::uint16_t>& sums) {
    switch (std::clamp(radius, 0, 7)) {
    case 0:
        return boxPasses<0>(work, spare, width, height, passes, padded, sums);
    case 1:
        return boxPasses<1>(work, spare, width, height, passes, padded, sums);
    case 2:
        return boxPasses<2>(work, spare, width, height, passes, padded, sums);
    case 3:
        return boxPasses<3>(work, spare, width, height, passes, padded, sums);
    case 4:
        return boxPasses<4>(work, spare, width, height, passes, padded, sums);
    case 5:
        return boxPasses<5>(work, spare, width, height, passes, padded, sums);
    case 6:
        return boxPasses<6>(work, spare, width, height, passes, padded, sums);
    default:
        return boxPasses<7>(work, spare, width, height, passes, padded, sums);
    }
}

std::uint16_t shadeOf(double tint) {
    return std::uint16_t(std::lround(256 * (1 - std::clamp(tint, 0.0, 1.0))));
}

// `colour` darkened as `mixBytes` darkens each byte.
QRgb shaded(QRgb colour, std::uint16_t shade) {
    auto darken = [&](int c) { return (c * shade + 128) >> 8; };
    return qRgba(darken(qRed(colour)), darken(qGreen(colour)), darken(qBlue(colour)), qAlpha(colour));
}

} // namespace

QRgb tinted(QRgb colour, double tint) {
    return shaded(colour, shadeOf(tint));
}

void Frost::reset(QSize size) {
    const int f = level_.downscale;
    if (out_.size() != size || size.isEmpty()) {
        if (size.isEmpty()) {
            small_ = blurred_ = stretched_ = out_ = QImage();
            across_.clear();
            acrossWeights_.clear();
            down_.clear();
            shadeBytes_.clear();
            return;
        }
        const QSize smallSize((size.width() + f - 1) / f, (size.height() + f - 1) / f);
        small_ = QImage(smallSize, QImage::Format_RGB32);
        blurred_ = QImage(smallSize, QImage::Format_RGB32);
        stretched_ = QImage(size.width(), smallSize.height(), QImage::Format_RGB32);
        const qreal ratio = out_.isNull() ? 1.0 : out_.devicePixelRatio();
        out_ = QImage(size, QImage::Format_RGB32);
        out_.setDevicePixelRatio(ratio);
        across_ = taps(size.width(), smallSize.width(), f);
        acrossWeights_.resize(std::size_t(size.width()) * 4);
        for (std::size_t i = 0; i < acrossWeights_.size(); ++i)
            acrossWeights_[i] = std::uint16_t(across_[i / 4].weight);
        down_ = taps(size.height(), smallSize.height(), f);
        shadeBytes();
    }
    // Until the first update, and wherever updates never reach, the unread colour: never what
    // memory held before.
    stretched_.fill(kUnreadColour);
    out_.fill(shaded(kUnreadColour, shade_));
}

void Frost::setTint(double alpha) {
    const std::uint16_t shade = shadeOf(alpha);
    if (shade == shade_)
        return;
    shade_ = shade;
    shadeBytes();
    shadeAll();
}

void Frost::shadeBytes() {
    // Red, green and blue darken; the top byte of each pixel stays as it is.
    shadeBytes_.resize(std::size_t(out_.width()) * 4);
    for (std::size_t i = 0; i < shadeBytes_.size(); ++i)
        shadeBytes_[i] = i % 4 == 3 ? 256 : shade_;
}

void Frost::shadeAll() {
    if (out_.isNull())
        return;
    for (int y = 0; y < out_.height(); ++y) {
        const Tap& t = down_[std::size_t(y)];
        mixBytes(stretched_.constScanLine(t.first), stretched_.constScanLine(t.second), shadeBytes_.data(),
                 out_.scanLine(y), out_.width() * 4, std::uint16_t(t.weight));
    }
}

QRect Frost::align(const QRect& rect) const {
    const QRect inside = rect.intersected(QRect(QPoint(0, 0), size()));
    if (inside.isEmpty())
        return {};
    const int f = level_.downscale;
    const int x0 = inside.x() / f * f;
    const int y0 = inside.y() / f * f;
    const int x1 = std::min(size().width(), (inside.x() + inside.width() + f - 1) / f * f);
    const int y1 = std::min(size().height(), (inside.y() + inside.height() + f - 1) / f * f);
    return {x0, y0, x1 - x0, y1 - y0};
}

QRect Frost::update(const QRect& rect, const uchar* pixels, qsizetype stride) {
    if (rect.isEmpty() || out_.isNull() || align(rect) != rect)
        return {};
    const int f = level_.downscale;
    const QRect blocks(rect.x() / f, rect.y() / f, (rect.width() + f - 1) / f, (rect.height() + f - 1) / f);
    shrink(blocks, rect, pixels, stride);
    const int reachOfBlur = level_.boxPasses * level_.boxRadius;
    const QRect reached =
        blocks.adjusted(-reachOfBlur, -reachOfBlur, reachOfBlur, reachOfBlur).intersected(small_.rect());
    blur(blocks, reached);
    return enlarge(reached);
}

void Frost::shrink(const QRect& blocks, const QRect& rect, const uchar* pixels, qsizetype stride) {
    const int f = level_.downscale;
    const int line = rect.width() * 4;
    sums_.resize(std::size_t(line));
    std::uint16_t* __restrict sums = sums_.data();
    for (int by = blocks.top(); by <= blocks.bottom(); ++by) {
        const int y0 = by * f;
        const int y1 = std::min(size().height(), y0 + f);
        addRows(pixels + (y0 - rect.y()) * stride, stride, y1 - y0, sums, line);
        // Every source pixel counts, so no fine stroke slips between samples.
        auto* out = reinterpret_cast<QRgb*>(small_.scanLine(by));
        std::uint32_t counted = 0;
        std::uint32_t reciprocal = 0;
        for (int bx = blocks.left(); bx <= blocks.right(); ++bx) {
            const int from = bx * f - rect.x();
            const int columns = std::min(f, rect.width() - from);
            std::uint32_t red = 0, green = 0, blue = 0;
            for (int x = from; x < from + columns; ++x) {
                blue += sums[x * 4];
                green += sums[x * 4 + 1];
                red += sums[x * 4 + 2];
            }
            // Only blocks cut by the area's edge count fewer pixels: one division per block row
            // instead of three per block. Exact for sums below 2^16 (blocks of up to 16 x 16).
            const std::uint32_t n = std::uint32_t(columns * (y1 - y0));
            if (n != counted) {
                counted = n;
                reciprocal = ((1u << 24) + n - 1) / n;
            }
            auto average = [&](std::uint32_t sum) {
                return int((std::uint64_t(sum + n / 2) * reciprocal) >> 24);
            };
            out[bx] = qRgb(average(red), average(green), average(blue));
        }
    }
}

void Frost::blur(const QRect& blocks, const QRect& reached) {
    // What `reached` shows after the passes depends on the shrunk picture as far again around it;
    // where that crop is cut short inside the picture, its repeated edge spoils only the ring that
    // is not written back.
    const int reachOfBlur = level_.boxPasses * level_.boxRadius;
    const QRect crop = blocks.adjusted(-2 * reachOfBlur, -2 * reachOfBlur, 2 * reachOfBlur, 2 * reachOfBlur)
                           .intersected(small_.rect());
    const int w = crop.width();
    const int h = crop.height();
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    work_.resize(bytes);
    spare_.resize(bytes);
    for (int y = 0; y < h; ++y)
        std::memcpy(work_.data() + std::size_t(y) * std::size_t(w) * 4,
                    small_.constScanLine(crop.y() + y) + crop.x() * 4, std::size_t(w) * 4);
    boxBlur(level_.boxRadius, work_.data(), spare_.data(), w, h, level_.boxPasses, padded_, sums_);
    for (int y = reached.top(); y <= reached.bottom(); ++y)
        std::memcpy(blurred_.scanLine(y) + reached.x() * 4,
                    work_.data() +
                        (std::size_t(y - crop.y()) * std::size_t(w) + std::size_t(reached.x() - crop.x())) *
                            4,
                    std::size_t(reached.width()) * 4);
}

QRect Frost::enlarge(const QRect& reached) {
    // Rows first at the small height (cheap), then the full-size rows are mixed from two of those,
    // a whole row at a time.
    const auto [x0, x1] = tapsReading(across_, reached.left(), reached.right() + 1);
    const auto [y0, y1] = tapsReading(down_, reached.top(), reached.bottom() + 1);
    // Each stretched row is mixed from two rows of picked pixels, so that the mixing runs on whole
    // rows of bytes.
    const int count = x1 - x0;
    firsts_.resize(std::size_t(count));
    seconds_.resize(std::size_t(count));
    for (int sy = reached.top(); sy <= reached.bottom(); ++sy) {
        const auto* in = reinterpret_cast<const QRgb*>(blurred_.constScanLine(sy));
        for (int x = x0; x < x1; ++x) {
            const Tap& t = across_[std::size_t(x)];
            firsts_[std::size_t(x - x0)] = in[t.first];
            seconds_[std::size_t(x - x0)] = in[t.second];
        }
        mixBytesEach(reinterpret_cast<const std::uint8_t*>(firsts_.data()),
                     reinterpret_cast<const std::uint8_t*>(seconds_.data()), acrossWeights_.data() + x0 * 4,
                     stretched_.scanLine(sy) + x0 * 4, count * 4);
    }
    for (int y = y0; y < y1; ++y) {
        const Tap& t = down_[std::size_t(y)];
        mixBytes(stretched_.constScanLine(t.first) + x0 * 4, stretched_.constScanLine(t.second) + x0 * 4,
                 shadeBytes_.data() + x0 * 4, out_.scanLine(y) + x0 * 4, (x1 - x0) * 4,
                 std::uint16_t(t.weight));
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

QImage frost(const QImage& source, FrostLevel level) {
    if (source.isNull())
        return {};
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    Frost frost(level);
    frost.reset(rgb.size());
    frost.update(rgb.rect(), rgb.constBits(), rgb.bytesPerLine());
    return frost.image();
}

void paintGlass(QPainter& painter, const QRectF& bounds, const QImage& frosted, QPoint offset, double tint,
                double radius, const QRectF& exposed) {
    const QRectF area = exposed.isEmpty() ? bounds : bounds.intersected(exposed);
    if (area.isEmpty())
        return;
    painter.save();
    if (radius > 0) {
        // A rounded clip makes every fill below slow: only where a corner is painted.
        const QSizeF corner(radius, radius);
        const QRectF corners[] = {
            QRectF(bounds.topLeft(), corner),
            QRectF(QPointF(bounds.right() - radius, bounds.top()), corner),
            QRectF(QPointF(bounds.left(), bounds.bottom() - radius), corner),
            QRectF(QPointF(bounds.right() - radius, bounds.bottom() - radius), corner),
        };
        if (std::any_of(std::begin(corners), std::end(corners),
                        [&](const QRectF& c) { return c.intersects(area); })) {
            QPainterPath path;
            path.addRoundedRect(bounds, radius, radius);
            painter.setClipPath(path, Qt::IntersectClip);
        }
    }
    // Everything is copied, nothing blended: the frosted picture carries its tint already.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QRectF covered;
    if (!frosted.isNull()) {
        const qreal ratio = frosted.devicePixelRatio();
        covered = QRectF(bounds.topLeft() + QPointF(offset), QSizeF(frosted.size()) / ratio);
    }
    if (!covered.contains(area))
        painter.fillRect(area, QColor::fromRgb(tinted(kUnreadColour, tint)));
    const QRectF drawn = covered.intersected(area);
    if (!drawn.isEmpty()) {
        const qreal ratio = frosted.devicePixelRatio();
        const QRectF from((drawn.topLeft() - covered.topLeft()) * ratio, drawn.size() * ratio);
        painter.drawImage(drawn, frosted, from);
    }
    painter.restore();
}

} // namespace velmora::x11::glass
