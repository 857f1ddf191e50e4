#include "platform/desktop/panel/NotchIconProvider.h"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

namespace velmora::desktop {

NotchIconProvider::NotchIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage NotchIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? id : id.left(slash);
    QColor colour = slash < 0 ? QColor(Qt::white) : QColor(QLatin1Char('#') + id.mid(slash + 1));
    if (!colour.isValid())
        colour = Qt::white;

    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    if (size)
        *size = target;
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    // Names come from our own QML; anything that is not a plain symbol name draws nothing.
    const bool plainName = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar ch) {
        return (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || ch == QLatin1Char('.');
    });
    if (!plainName)
        return image;
    QSvgRenderer renderer(QStringLiteral(":/notch/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        return image;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    // Keep the drawing's coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

} // namespace velmora::desktop
