#include "platform/desktop/panel/NotchIcons.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

namespace velmora::desktop {

QImage notchIcon(const QString& id, QSize size) {
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? id : id.left(slash);
    QColor colour = slash < 0 ? QColor(Qt::white) : QColor(QLatin1Char('#') + id.mid(slash + 1));
    if (!colour.isValid())
        colour = Qt::white;

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    // Names come from our own QML; anything that is not a plain symbol name draws nothing.
    const bool plainName = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar ch) {
        return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || ch == QLatin1Char('.');
    });
    if (!plainName)
        return image;
    // Read through Qt's SVG image plugin, which loads Qt SVG only now: the program does not load it
    // before its first frame. A missing plugin draws nothing.
    QImageReader reader(QStringLiteral(":/notch/icons/%1.svg").arg(name), "svg");
    reader.setScaledSize(size);
    const QImage drawing = reader.read();
    if (drawing.isNull())
        return image;

    QPainter painter(&image);
    painter.drawImage(QPoint(0, 0), drawing);
    // Keep the drawing's coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

} // namespace velmora::desktop
