// The blur, the tint and the layering of frosted glass, on pictures made in memory.
#include "platform/x11/glass/GlassImage.h"
#include "platform/x11/glass/GlassLayers.h"

#include <QFont>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace velmora::x11::glass {
namespace {

// Standard deviation of the 4-neighbour Laplacian of the grey levels: the picture's high-frequency
// energy, which is what makes glyphs readable.
double laplacianDeviation(const QImage& image) {
    // One byte per pixel in this format, which lets the scan line be indexed by x directly.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, squares = 0;
    int n = 0;
    // The outermost pixels lack a neighbour and are left out, so the picture must be at least 3x3
    // for n to be above zero.
    for (int y = 1; y < grey.height() - 1; ++y) {
        for (int x = 1; x < grey.width() - 1; ++x) {
            auto at = [&](int dx, int dy) { return double(grey.constScanLine(y + dy)[x + dx]); };
            // Zero on flat colour and on an even slope, large at sharp edges: a black pixel alone
            // on white gives 4 * 255 - 0 = 1020, and each white pixel beside it gives -255.
            const double l = at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1) - 4 * at(0, 0);
            sum += l;
            squares += l * l;
            ++n;
        }
    }
    const double mean = sum / n;
    // The variance is the mean square less the squared mean. Rounding can push it just below zero
    // on a flat picture, and the square root would then give NaN.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

QImage textPicture(int pointSize, QSize size = {700, 400}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(pointSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString line = QStringLiteral("Payroll 2024: Alice 81,250 Bob 77,900 Carol 92,100 iban DE89 3704");
    // At least 1, or a font reporting no height would keep the loop below from ever advancing.
    const int step = std::max(1, painter.fontMetrics().height());
    for (int y = step; y < size.height(); y += step)
        painter.drawText(4, y, line);
    return image;
}

const FrostLevel kLevels[] = {kMaskFrost, kCoverFrost};

TEST(GlassImage, TextOfEverySizeUpTo24PointLosesAtLeast95PercentOfItsDetail) {
    for (const FrostLevel& level : kLevels)
        for (int points : {6, 9, 12, 18, 24}) {
            const QImage text = textPicture(points);
            const QImage frosted = frost(text, level);
            ASSERT_EQ(frosted.size(), text.size());
            const double before = laplacianDeviation(text);
            const double after = laplacianDeviation(frosted);
            EXPECT_GT(before, 20) << points << " pt: the fixture must have detail to lose";
            // Relative to the source, so one limit serves all sizes: a text measuring 60 must come
            // out below 3.
            EXPECT_LT(after, 0.05 * before) << "downscale " << level.downscale << ", " << points << " pt: " << after
                                            << " of " << before;
        }
}

// A change read in place must leave exactly the picture that frosting everything anew gives, or
// stale pixels (sharp or just wrong) linger at the edges of what was refreshed.
TEST(GlassImage, RefreshingOnlyWhatChangedGivesThePictureOfRefreshingAll) {
    // The width is odd, so any even downscale leaves an incomplete cell at the right edge, where a
    // partial refresh could easily go wrong.
    const QImage before = textPicture(9, {333, 214});
    // Another text size and inverted colours make the two pictures differ almost everywhere, so a
    // stale pixel cannot pass by looking the same.
    QImage after = textPicture(14, {333, 214});
    after.invertPixels();
    // A patch inside, a single corner pixel, the bottom right corner (330 + 3 = 333, 200 + 14 =
    // 214), a strip across the full width, the whole picture, and a tall narrow column.
    const QRect changes[] = {QRect(100, 60, 50, 40), QRect(0, 0, 1, 1), QRect(330, 200, 3, 14),
                             QRect(0, 100, 333, 7), QRect(0, 0, 333, 214), QRect(161, 3, 5, 201)};
    for (const FrostLevel& level : kLevels)
        for (const QRect& change : changes) {
            QImage picture = before.copy();
            Frost frost(level);
            frost.reset(picture.size());
            // Starts from the complete old picture, so that the second update has something to
            // keep outside the change.
            frost.update(picture.rect(), picture.constBits(), picture.bytesPerLine());
            // The change is widened to a rectangle that update() can work on. Everything in that
            // rectangle is read again, so it may grow but must not lose any of the change.
            const QRect aligned = frost.align(change);
            ASSERT_TRUE(aligned.contains(change));
            // The unnamed painter is destroyed at the end of this statement, so drawing is
            // finished before the pixels are read below.
            QPainter(&picture).drawImage(aligned.topLeft(), after.copy(aligned));
            // Points at the first pixel of the rectangle inside the full picture: an x of 96 lies
            // 96 * 4 = 384 bytes into its row. The stride remains that of the full picture, since
            // the rows are not packed.
            const QRect touched = frost.update(aligned, picture.constScanLine(aligned.y()) + aligned.x() * 4,
                                               picture.bytesPerLine());
            // The qualifier is needed because the local object named frost hides the function.
            const QImage whole = glass::frost(picture, level);
            EXPECT_EQ(frost.image(), whole) << "downscale " << level.downscale << ", change at " << change.x()
                                            << "," << change.y() << " " << change.width() << "x" << change.height();
            // What the refresh says it touched is all that differs from before.
            Frost old(level);
            // Blurring carries a change beyond its own rectangle, so the returned area has to
            // include that spread. A pixel outside it that differs from the old frosted picture
            // would never be repainted by a caller relying on it.
            old.reset(before.size());
            old.update(before.rect(), before.constBits(), before.bytesPerLine());
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    if (!touched.contains(x, y)) {
                        ASSERT_EQ(old.image().pixel(x, y), whole.pixel(x, y)) << x << "," << y;
                    }
                }
            }
        }
}

TEST(GlassImage, SmoothGradientsStaySmoothWithoutBands) {
    QImage ramp(701, 64, QImage::Format_RGB32);
    // Red climbs from 0 at x = 0 to 255 at x = 700, by 0 or 1 a pixel, while blue falls and green
    // stays level.
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x * 255 / 700, 128, 255 - x * 255 / 700));
    for (const FrostLevel& level : kLevels) {
        const QImage frosted = frost(ramp, level);
        int steepest = 0;
        for (int x = 1; x < frosted.width(); ++x)
            steepest = std::max(steepest, std::abs(qRed(frosted.pixel(x, 32)) - qRed(frosted.pixel(x - 1, 32))));
        // The source rises by at most 1 a pixel, so 2 leaves room for rounding. A picture enlarged
        // in plain 8-pixel blocks would jump by up to 3 at the block edges, as 8 * 255 / 700 is
        // about 2.9.
        EXPECT_LE(steepest, 2) << "downscale " << level.downscale;
    }
}

TEST(GlassImage, FlatColourStaysTheSameColourAtEverySizeAndEdge) {
    // Sizes down to a single pixel make the blur reach past every edge. Weights that did not add
    // up to one there would show as a darker or lighter rim.
    for (const FrostLevel& level : kLevels)
        for (QSize size : {QSize(1, 1), QSize(3, 5), QSize(29, 29), QSize(701, 401)}) {
            QImage flat(size, QImage::Format_RGB32);
            flat.fill(QColor(51, 102, 153));
            const QImage frosted = frost(flat, level);
            ASSERT_EQ(frosted.size(), size);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QRgb p = frosted.pixel(x, y);
                    // The limit is on the three channels together: (52, 101, 154) is off by 1 in
                    // each and just passes.
                    ASSERT_LE(std::abs(qRed(p) - 51) + std::abs(qGreen(p) - 102) + std::abs(qBlue(p) - 153), 3)
                        << size.width() << "x" << size.height() << " at " << x << "," << y;
                    ASSERT_EQ(qAlpha(p), 255);
                }
        }
}

// Paints glass over a picture of bright red, the stand-in for whatever was in the window before.
QImage paintedGlass(const QImage& frosted, QPoint offset, double tint, double radius, QSize size = {100, 60}) {
    QImage out(size, QImage::Format_RGB32);
    // Red occurs in none of the pictures or glass colours used here, so any red left in the result
    // was not painted over.
    out.fill(Qt::red);
    QPainter painter(&out);
    paintGlass(painter, QRectF(QPointF(0, 0), QSizeF(size)), frosted, offset, tint, radius);
    return out;
}

// The tint is carried by the frosted picture: set before the picture is read or changed after, it
// must give the same picture, and the unread colour beside it must darken alike.
TEST(GlassImage, TintIsBlackAtTheDensityItself) {
    QImage grey(100, 60, QImage::Format_RGB32);
    grey.fill(QColor(200, 200, 200));
    for (double density : {0.0, 0.2, 0.5, 0.8, 1.0}) {
        // Two objects get the same pixels and the same tint in opposite order, and their pictures
        // must match exactly, not just nearly.
        Frost before;
        before.reset(grey.size());
        before.setTint(density);
        before.update(grey.rect(), grey.constBits(), grey.bytesPerLine());
        Frost after;
        after.reset(grey.size());
        after.update(grey.rect(), grey.constBits(), grey.bytesPerLine());
        after.setTint(density);
        EXPECT_EQ(before.image(), after.image()) << "density " << density;
        EXPECT_EQ(qAlpha(after.image().pixel(50, 30)), 255);

        // Shifted right by half its width: the left half of the glass shows what was not read.
        const QImage out = paintedGlass(after.image(), {50, 0}, density, 14);
        const QRgb centre = out.pixel(75, 30);
        // At density 0.5 the grey of 200 must become 100. A result of 50 would mean that painting
        // had darkened a picture which already carries its tint.
        EXPECT_NEAR(qRed(centre), 200 * (1 - density), 1.0) << "density " << density;
        EXPECT_EQ(qRed(centre), qBlue(centre));
        const QRgb unread = out.pixel(25, 30);
        // No picture lies here to carry the tint, so this colour depends on the density handed to
        // paintGlass.
        EXPECT_NEAR(qGreen(unread), qGreen(kUnreadColour) * (1 - density), 1.0) << "density " << density;
    }
}

TEST(GlassImage, WhereNothingWasReadTheGlassIsDarkNeverWhatWasThere) {
    QImage grey(40, 60, QImage::Format_RGB32);
    grey.fill(QColor(200, 200, 200));
    struct Case {
        const char* name;
        QImage frosted;
        QPoint offset;
        QPoint probe;
    };
    // The glass is 100 wide and the picture 40. With no offset the picture covers x 0 to 39, so 80
    // lies past it; moved by 50 it covers 50 to 89, so 10 lies before it.
    const Case cases[] = {
        {"nothing read yet", QImage(), {}, {50, 30}},
        {"moved past the picture", grey, {}, {80, 30}},
        {"picture starts further in", grey, {50, 0}, {10, 30}},
    };
    for (const Case& c : cases) {
        // No tint and no rounding, so the unread colour must come through exactly.
        const QRgb p = paintedGlass(c.frosted, c.offset, 0, 0).pixel(c.probe);
        EXPECT_EQ(p, kUnreadColour) << c.name;
    }
}

TEST(GlassImage, RoundedGlassLeavesItsCornersUntouched) {
    QImage grey(100, 60, QImage::Format_RGB32);
    grey.fill(QColor(200, 200, 200));
    const QImage out = paintedGlass(grey, {}, 0.2, 14);
    EXPECT_EQ(out.pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(out.pixel(99, 59), QColor(Qt::red).rgb());
    // With a radius of 14 the curve ends at x = 14 and the straight top edge begins, so this pixel
    // belongs to the glass, as does the middle of the left edge.
    EXPECT_NE(out.pixel(14, 0), QColor(Qt::red).rgb());
    EXPECT_NE(out.pixel(0, 30), QColor(Qt::red).rgb());
}

TEST(GlassLayers, EachPixelComesFromTheTopmostOpaqueWindowAndWhatShowsThroughTranslucentOnes) {
    const QRect area(0, 0, 100, 100);
    const Layer bottom{1, QRect(0, 0, 100, 100), false};
    const Layer left{2, QRect(0, 0, 50, 100), false};
    const Layer translucent{3, QRect(25, 0, 50, 100), true};
    const Layer outside{4, QRect(200, 0, 50, 50), false};
    struct Case {
        const char* name;
        std::vector<Layer> stack;
        std::vector<std::pair<std::uint32_t, QRegion>> expected;
    };
    // Stacks run from bottom to top. In the first, the full-size window lies above the left one
    // and hides it entirely; in the second the order is swapped, and the lower window keeps only x
    // 50 to 99.
    const Case cases[] = {
        {"hidden window dropped", {left, bottom}, {{1, QRegion(area)}}},
        {"partly covered", {bottom, left}, {{1, QRegion(50, 0, 50, 100)}, {2, QRegion(0, 0, 50, 100)}}},
        {"translucent hides nothing",
         {bottom, left, translucent},
         {{1, QRegion(50, 0, 50, 100)}, {2, QRegion(0, 0, 50, 100)}, {3, QRegion(25, 0, 50, 100)}}},
        {"outside the area", {bottom, outside}, {{1, QRegion(area)}}},
        {"nothing at all", {}, {}},
    };
    for (const Case& c : cases) {
        const auto parts = visibleParts(c.stack, area);
        // Stops the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(parts.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Compared by position, so the parts must also come in stacking order, the lowest
            // window first.
            EXPECT_EQ(parts[i].layer.window, c.expected[i].first) << c.name;
            EXPECT_EQ(parts[i].visible, c.expected[i].second) << c.name;
        }
    }
}

} // namespace
} // namespace velmora::x11::glass
