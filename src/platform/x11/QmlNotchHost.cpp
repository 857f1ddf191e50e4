/*
 * Loads the notch panel from QML into a panel's Quick window, and measures the expanded content
 * with a second item that is never put in a window. Both items come from create() and share one
 * engine, so both must be gone before the engine is. A failed load gives a null item, a warning
 * and a stored error text.
 */
#include "platform/x11/QmlNotchHost.h"

#include "model/Model.h"
#include "platform/x11/NotchIconProvider.h"
#include "platform/x11/QuickPanelSurface.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <cmath>

namespace velmora::x11 {

namespace {
const QString kRootUrl = QStringLiteral("qrc:/notch/qml/NotchRoot.qml");
const QString kContentUrl = QStringLiteral("qrc:/notch/qml/NotchContent.qml");
} // namespace

// Make this before the first Quick window starts its scene graph, since Qt ignores a later choice
// of graphics API.
QmlNotchHost::QmlNotchHost() {
    // The panel is drawn in software: no GL stack in memory, and it runs on any X server.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    engine_ = std::make_unique<QQmlEngine>();
    // The engine takes ownership of the provider, hence the bare new.
    engine_->addImageProvider(QString::fromLatin1(NotchIconProvider::kProviderId), new NotchIconProvider);
}

QmlNotchHost::~QmlNotchHost() {
    // Items must go before the engine that runs their bindings.
    measurer_.reset();
    delete root_.data();
    engine_.reset();
}

void QmlNotchHost::host(Panel& panel, Model& model) {
    auto* surface = dynamic_cast<QuickPanelSurface*>(&panel);
    if (!surface || !surface->quickWindow())
        return;
    hostIn(*surface->quickWindow(), model);
}

QQuickItem* QmlNotchHost::hostIn(QQuickWindow& window, Model& model) {
    delete root_.data();
    // Keeps the QML garbage collector from deleting the model, which belongs to C++.
    QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
    QQuickItem* item = create(kRootUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}});
    if (!item)
        return nullptr;
    // The root draws its own black shape with rounded bottom corners; the rest stays clear.
    window.setColor(Qt::transparent);
    // Two parents for two jobs: the object parent deletes the item along with the window's
    // content, the visual parent gets it drawn.
    item->setParent(window.contentItem());
    item->setParentItem(window.contentItem());
    root_ = item;
    return item;
}

QQuickItem* QmlNotchHost::root() const { return root_.data(); }

double QmlNotchHost::measureExpandedHeight(Model& model, double width, double availableHeight) {
    // The measuring item is kept between calls and built again for another model or after a failed
    // load.
    if (!measurer_ || measuredModel_ != &model) {
        QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
        measurer_.reset(create(kContentUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                                             {QStringLiteral("forceExpanded"), true}}));
        measuredModel_ = measurer_ ? &model : nullptr;
    }
    if (!measurer_)
        return 0;
    measurer_->setWidth(width);
    // The implicit height is read after the width is set, since wrapped content depends on it.
    // Content asking for 500 with 400 available gives 400.
    return std::min(measurer_->implicitHeight(), availableHeight);
}

QQuickItem* QmlNotchHost::create(const QString& url, const QVariantMap& properties) {
    QQmlComponent component(engine_.get(), QUrl(url), QQmlComponent::PreferSynchronous);
    QObject* object = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    // Also reached when the QML loads but its root is not a QQuickItem; the object then has no
    // owner and is deleted here.
    if (!item) {
        delete object;
        lastError_ = component.errorString();
        qWarning("Velmora: the control panel could not be loaded: %s", qPrintable(lastError_));
        return nullptr;
    }
    lastError_.clear();
    return item;
}

} // namespace velmora::x11
