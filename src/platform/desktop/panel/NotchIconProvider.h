#pragma once

#include <QQuickImageProvider>

namespace velmora::desktop {

// Serves the shipped symbols in one colour: "image://velmora-icons/<symbol>/<rrggbb>" draws
// qrc:/notch/icons/<symbol>.svg at the requested size and paints its shape in that colour.
class NotchIconProvider : public QQuickImageProvider {
public:
    static constexpr const char* kProviderId = "velmora-icons";

    NotchIconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace velmora::desktop
