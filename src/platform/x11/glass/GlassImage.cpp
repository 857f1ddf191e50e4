#include "platform/x11/glass/GlassImage.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

namespace velmora::x11::glass {

namespace {

// One box pass over `count` pixels, reading them side by side from `in` and writing them
// `stride` apart to `out`. Running sums keep it linear in the length whatever the radius; edge
// pixels repeat.
void boxLine(const QRgb* in, QRgb* out, int count, int stride, int radius) {
    const int window = 2 * radius + 1;
    auto at = [&](int i) { return in[std::clamp(i, 0, count - 1)]; };
    int r = 0, g = 0, b = 0;
    for (int i = -radius; i <= radius; ++i) {
        const QRgb p = at(i);
        r += qRed(p);
        g += qGreen(p);
        b += qBlue(p);
    }
    for (int i = 0; i < count; ++i) {
        out[std::ptrdiff_t(i) * stride] = qRgb((r + window / 2) / window, (g + window / 2) / window, (b + window / 2) / window);
        const QRgb leaving = at(i - radius);
        const QRgb entering = at(i + radius + 1);
        r += qRed(entering) - qRed(leaving);
        g += qGreen(entering) - qGreen(leaving);
        b += qBlue(entering) - qBlue(leaving);
    }
}

// Each `factor` x `factor` block averaged into one pixel (blocks at the right and bottom edges
// may be smaller): every source pixel counts, so no fine stroke slips between samples.
QImage shrink(const QImage& source, int factor) {
    const int w = source.width();
    const int h = source.height();
    QImage small((w + factor - 1) / factor, (h + factor - 1) / factor, QImage::Format_RGB32);
    std::vector<int> sums(std::size_t(small.width()) * 3);
    std::vector<int> counts(std::size_t(small.width()));
    for (int sy = 0; sy < small.height(); ++sy) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int y = sy * factor; y < std::min(h, (sy + 1) * factor); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const std::size_t sx = std::size_t(x / factor);
                sums[3 * sx] += qRed(row[x]);
                sums[3 * sx + 1] += qGreen(row[x]);
                sums[3 * sx + 2] += qBlue(row[x]);
                ++counts[sx];
            }
        }
        auto* out = reinterpret_cast<QRgb*>(small.scanLine(sy));
        for (std::size_t sx = 0; sx < counts.size(); ++sx) {
            const int n = counts[sx];
            out[sx] = qRgb((sums[3 * sx] + n / 2) / n, (sums[3 * sx + 1] + n / 2) / n, (sums[3 * sx + 2] + n / 2) / n);
        }
    }
    return small;
}

// Where each output pixel of an enlargement by `factor` samples the small picture: the two
// neighbours and the weight (of 256) of the second, pixel centres aligned.
struct Tap {
    int first;
    int second;
    int weight;
};
std::vector<Tap> taps(int outLength, int inLength, int factor) {
    std::vector<Tap> result(static_cast<std::size_t>(outLength));
    for (int i = 0; i < outLength; ++i) {
        // Source position (2i + 1 - factor) / (2 factor), in whole and fractional parts.
        const int numerator = 2 * i + 1 - factor;
        const int denominator = 2 * factor;
        const int whole = numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator);
        const int fraction = numerator - whole * denominator;
        result[std::size_t(i)] = {std::clamp(whole, 0, inLength - 1), std::clamp(whole + 1, 0, inLength - 1),
                                  fraction * 256 / denominator};
    }
    return result;
}

// Mixes two pixels, `weight` (0..255) of the second; red and blue ride together in one word.
inline QRgb mix(QRgb a, QRgb b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t redBlue = (((a & 0xff00ffu) * keep + (b & 0xff00ffu) * weight) >> 8) & 0xff00ffu;
    const std::uint32_t green = (((a & 0x00ff00u) * keep + (b & 0x00ff00u) * weight) >> 8) & 0x00ff00u;
    return 0xff000000u | redBlue | green;
}

// `small` enlarged to `size` by bilinear interpolation: for each output row, the two small rows
// it lies between are mixed (cheap, at the small width), then that row is stretched.
QImage enlarge(const QImage& small, QSize size, int factor) {
    QImage out(size, QImage::Format_RGB32);
    const std::vector<Tap> across = taps(size.width(), small.width(), factor);
    const std::vector<Tap> down = taps(size.height(), small.height(), factor);
    std::vector<QRgb> row(std::size_t(small.width()));
    for (int y = 0; y < size.height(); ++y) {
        const Tap& t = down[std::size_t(y)];
        const auto* a = reinterpret_cast<const QRgb*>(small.constScanLine(t.first));
        const auto* b = reinterpret_cast<const QRgb*>(small.constScanLine(t.second));
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = mix(a[x], b[x], std::uint32_t(t.weight));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (const Tap& h : across)
            *dst++ = mix(row[std::size_t(h.first)], row[std::size_t(h.second)], std::uint32_t(h.weight));
    }
    return out;
}

} // namespace

void boxBlur(QImage& image, int radius) {
    if (image.isNull() || radius <= 0)
        return;
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const int stride = int(image.bytesPerLine() / sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    std::vector<QRgb> line(std::size_t(std::max(w, h)));
    for (int y = 0; y < h; ++y) {
        QRgb* row = pixels + std::ptrdiff_t(y) * stride;
        std::copy(row, row + w, line.begin());
        boxLine(line.data(), row, w, 1, radius);
    }
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            line[std::size_t(y)] = pixels[std::ptrdiff_t(y) * stride + x];
        boxLine(line.data(), pixels + x, h, stride, radius);
    }
}

QImage frost(const QImage& source) {
    if (source.isNull())
        return {};
    QImage work = shrink(source.convertToFormat(QImage::Format_RGB32), kDownscale);
    for (int pass = 0; pass < kBoxPasses; ++pass)
        boxBlur(work, kBoxRadius);
    return enlarge(work, source.size(), kDownscale);
}

void paintGlass(QPainter& painter, const QRectF& bounds, const QImage& frosted, QPoint offset, double tint,
                double radius) {
    painter.save();
    if (radius > 0) {
        QPainterPath path;
        path.addRoundedRect(bounds, radius, radius);
        painter.setClipPath(path, Qt::IntersectClip);
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(bounds, QColor::fromRgb(kUnreadColour));
    if (!frosted.isNull())
        painter.drawImage(bounds.topLeft() + QPointF(offset), frosted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double alpha = std::clamp(tint, 0.0, 1.0);
    if (alpha > 0)
        painter.fillRect(bounds, QColor::fromRgbF(0, 0, 0, float(alpha)));
    painter.restore();
}

} // namespace velmora::x11::glass
