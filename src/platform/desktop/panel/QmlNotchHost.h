#pragma once

#include "platform/desktop/panel/PanelViews.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <memory>

class QQmlEngine;
class QRegion;
class QSize;
class QQuickItem;
class QQuickWindow;

namespace velmora::desktop {

// Hosts the control panel's Qt Quick views (NotchRoot) in the notch panel and measures the open panel.
// One QML engine serves both the panel and the off-screen instance kept for measuring, so measuring
// after the first time costs a layout, not a compilation. The engine starts when first needed.
class QmlNotchHost : public PanelViews {
public:
    QmlNotchHost();
    ~QmlNotchHost() override;

    // The views in a Qt Quick window inside `top` (the notch panel's StripWindow).
    QWindow* showIn(QWindow& top, Model& model) override;
    double measureExpandedHeight(Model& model, double width, double availableHeight) override;
    void release(Model& model) override;

    // Put NotchRoot bound to `model` into `window`, filling it; replaces what this host put there before.
    // Returns the root item, or none when the views could not be loaded.
    QQuickItem* hostIn(QQuickWindow& window, Model& model);
    // The root item last hosted, if it still exists.
    QQuickItem* root() const;
    // Why the last view failed to load, or "" when it loaded.
    QString lastError() const { return lastError_; }

    // The panel's outline as a window shape: square top, bottom corners rounded with `radius`, so the
    // corners are cut also where no compositor honours the window's alpha.
    static QRegion roundedBottom(QSize size, int radius);

private:
    QQmlEngine& engine();
    QQuickItem* create(const QString& url, const QVariantMap& properties);

    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickItem> root_;
    // The window showIn made; its parent owns it.
    QPointer<QQuickWindow> window_;
    // The off-screen NotchContent with forceExpanded set, and the model it was made for.
    std::unique_ptr<QQuickItem> measurer_;
    Model* measuredModel_ = nullptr;
    QString lastError_;
};

} // namespace velmora::desktop
