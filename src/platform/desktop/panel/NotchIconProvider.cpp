/*
 * Answers QML image requests by settling the size and leaving the drawing to notchIcon.
 */
#include "platform/desktop/panel/NotchIconProvider.h"

#include "platform/desktop/panel/NotchIcons.h"

namespace velmora::desktop {

NotchIconProvider::NotchIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage NotchIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // If either side is zero or negative, both are replaced: 0x16 becomes 24x24.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    if (size)
        *size = target;
    return notchIcon(id, target);
}

} // namespace velmora::desktop
