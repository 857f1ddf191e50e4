#include "platform/desktop/panel/StripPainter.h"

#include "model/Model.h"
#include "platform/desktop/panel/NotchIcons.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>
#include <fontconfig/fontconfig.h>

namespace velmora::desktop {

namespace {
// The strip's measures and colours, as StripButton.qml, Icon.qml and PanelText.qml set them.
constexpr double kPadding = 9;
constexpr int kSymbolSize = 15;
const char* const kSymbolColour = "bf5af2";
constexpr int kCaptionPixelSize = 10;
const char* const kCaptionFamily = "DejaVu Sans";

// The caption's font file as the system's font configuration picks it, read without Qt's font
// database: filling that database lists every installed font (tens of milliseconds with a few
// thousand), which the first frame need not wait for. Invalid when the pick is not a plain file.
QRawFont captionFont() {
    QRawFont font;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kCaptionFamily));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, kCaptionPixelSize);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch && index == 0)
        font.loadFromFile(QString::fromUtf8(reinterpret_cast<const char*>(file)), kCaptionPixelSize,
                          QFont::PreferDefaultHinting);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return font;
}

// Draws `text` with its right edge at `right`, centred on `middle` as a one-line Text item does;
// false (nothing drawn) when the font lacks a glyph, which the views would take from another font.
bool drawCaption(QPainter& painter, const QRawFont& font, const QString& text, double right, double middle) {
    if (!font.isValid())
        return false;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    if (glyphs.contains(0u))
        return false;
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    double x = 0;
    for (const QPointF& advance : advances) {
        positions.append(QPointF(x, 0));
        x += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    const double height = std::ceil(font.ascent() + font.descent());
    painter.drawGlyphRun(QPointF(right - x, middle - height / 2 + font.ascent()), run);
    return true;
}
} // namespace

void StripPainter::paint(QPainter& painter, QSizeF size, const Model& model) {
    const double w = size.width();
    const double h = size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // A rounded rectangle reaching above the top edge: square top, rounded bottom.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, -kCornerRadius, w, h + kCornerRadius), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, Qt::black);

    const QString symbol =
        model.pinned() ? QStringLiteral("pin.fill") : QStringLiteral("circle.lefthalf.filled");
    const QImage image =
        notchIcon(symbol + u'/' + QLatin1String(kSymbolColour), QSize(kSymbolSize, kSymbolSize));
    // Centred as the views centre it: on whole pixels, a half pixel up when it cannot be exact.
    painter.drawImage(QRectF(kPadding, std::floor((h - kSymbolSize) / 2), kSymbolSize, kSymbolSize), image);

    const QString text = model.count() >= 1 ? QString::number(model.count())
                                            : model.shortcutLabels().value(QStringLiteral("4")).toString();
    painter.setPen(Qt::white);
    if (text.isEmpty())
        return;
    if (!font_.has_value())
        font_ = captionFont();
    if (drawCaption(painter, *font_, text, w - kPadding, h / 2))
        return;
    QFont font(QString::fromLatin1(kCaptionFamily));
    font.setPixelSize(kCaptionPixelSize);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(text);
    const double textHeight = std::ceil(metrics.height());
    painter.setFont(font);
    painter.drawText(QPointF(w - kPadding - textWidth, (h - textHeight) / 2 + metrics.ascent()), text);
}

} // namespace velmora::desktop
