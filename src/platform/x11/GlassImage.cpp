/*
 * Makes a blurred copy of a picture and paints it as tinted glass. `frost` shrinks the picture,
 * blurs the small copy and stretches it back, so a small radius gives a wide blur over few pixels.
 * `paintGlass` lays the result over a solid base and darkens it.
 */
#include "platform/x11/GlassImage.h"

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
        // Half the window is added to round to the nearest value: with radius 1 the window is 3,
        // and a sum of 5 gives (5 + 1) / 3 = 2.
        out[std::ptrdiff_t(i) * stride] = qRgb((r + window / 2) / window, (g + window / 2) / window, (b + window / 2) / window);
        // Slides the window one pixel on. For 10, 20, 30 and radius 1 the first sum is 10 + 10 +
        // 20 = 40; dropping 10 and adding 30 gives 60 for the middle pixel.
        const QRgb leaving = at(i - radius);
        const QRgb entering = at(i + radius + 1);
        r += qRed(entering) - qRed(leaving);
        g += qGreen(entering) - qGreen(leaving);
        b += qBlue(entering) - qBlue(leaving);
    }
}

} // namespace

void boxBlur(QImage& image, int radius) {
    if (image.isNull() || radius <= 0)
        return;
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // Counted in pixels but taken from the bytes per line, as a row may be longer than the picture
    // is wide.
    const int stride = int(image.bytesPerLine() / sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    // `boxLine` still reads pixels behind the one it writes, so it needs an untouched copy of each
    // row or column.
    std::vector<QRgb> line(std::size_t(std::max(w, h)));
    for (int y = 0; y < h; ++y) {
        QRgb* row = pixels + std::ptrdiff_t(y) * stride;
        std::copy(row, row + w, line.begin());
        boxLine(line.data(), row, w, 1, radius);
    }
    // The columns start from the blurred rows; the two passes together average over a square.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            line[std::size_t(y)] = pixels[std::ptrdiff_t(y) * stride + x];
        boxLine(line.data(), pixels + x, h, stride, radius);
    }
}

QImage frost(const QImage& source) {
    if (source.isNull())
        return {};
    const QSize full = source.size();
    // Rounded up, so that a side of one pixel does not shrink to zero.
    const QSize small((full.width() + kDownscale - 1) / kDownscale, (full.height() + kDownscale - 1) / kDownscale);
    // Area-averaging shrink: every source pixel counts, so fine strokes cannot slip between samples.
    QImage work = source.convertToFormat(QImage::Format_RGB32)
                      .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int pass = 0; pass < kBoxPasses; ++pass)
        boxBlur(work, kBoxRadius);
    return work.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
}

void paintGlass(QPainter& painter, const QRectF& bounds, const QImage& frosted, QPoint offset, double tint,
                double radius) {
    painter.save();
    if (radius > 0) {
        QPainterPath path;
        path.addRoundedRect(bounds, radius, radius);
        painter.setClipPath(path, Qt::IntersectClip);
    }
    // Source mode replaces what was there, alpha included. The base colour stays visible wherever
    // the picture does not reach, or everywhere when there is none.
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
