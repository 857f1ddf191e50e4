#include "platform/desktop/panel/QmlNotchHost.h"

#include "model/Model.h"
#include "platform/desktop/panel/NotchIconProvider.h"
#include "platform/desktop/panel/PanelShape.h"

#include <QQmlComponent>
#include <QQmlProperty>
#include <QRegion>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>

namespace velmora::desktop {

// Keeps the window's shape in step with the root item's corner radius and the window's size.
class WindowShaper : public QObject {
    Q_OBJECT
public:
    WindowShaper(QQuickWindow& window, QQuickItem& root) : QObject(&root), window_(&window), root_(root) {}

public slots:
    void reshape() {
        if (!window_)
            return;
        const QRegion shape = roundedBottom(
            window_->size(), qRound(QQmlProperty::read(&root_, QStringLiteral("cornerRadius")).toDouble()));
        // The window that holds the views takes their outline too: cut from it, the corners would still
        // show its own pixels.
        for (QWindow* w = window_; w; w = w->parent())
            w->setMask(shape);
    }

private:
    QPointer<QQuickWindow> window_;
    QQuickItem& root_;
};

namespace {
const QString kRootUrl = QStringLiteral("qrc:/notch/qml/NotchRoot.qml");
const QString kContentUrl = QStringLiteral("qrc:/notch/qml/NotchContent.qml");
} // namespace

QmlNotchHost::QmlNotchHost() {
    // The panel is drawn in software: no GL stack in memory, and it runs on any X server. Said before
    // the first Qt Quick window exists, and only once: Qt complains about any later request.
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

QmlNotchHost::~QmlNotchHost() {
    // Items must go before the engine that runs their bindings.
    measurer_.reset();
    delete root_.data();
    engine_.reset();
}

QQmlEngine& QmlNotchHost::engine() {
    if (!engine_) {
        engine_ = std::make_unique<QQmlEngine>();
        engine_->addImageProvider(QString::fromLatin1(NotchIconProvider::kProviderId), new NotchIconProvider);
    }
    return *engine_;
}

QWindow* QmlNotchHost::showIn(QWindow& top, Model& model) {
    delete root_.data();
    delete window_.data();
    auto* window = new QQuickWindow(&top);
    QSurfaceFormat format = window->format();
    format.setAlphaBufferSize(8);
    window->setFormat(format);
    window->setColor(Qt::transparent);
    window->resize(top.size());
    if (!hostIn(*window, model)) {
        delete window;
        return nullptr;
    }
    window_ = window;
    return window;
}

QQuickItem* QmlNotchHost::hostIn(QQuickWindow& window, Model& model) {
    delete root_.data();
    QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
    QQuickItem* item = create(kRootUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}});
    if (!item)
        return nullptr;
    // The root draws its own black shape with rounded bottom corners; the rest stays clear.
    window.setColor(Qt::transparent);
    item->setParent(window.contentItem());
    item->setParentItem(window.contentItem());
    root_ = item;

    // Without a compositor the transparent corners would show black: cut them out of the window.
    auto* shaper = new WindowShaper(window, *item);
    QQmlProperty(item, QStringLiteral("cornerRadius")).connectNotifySignal(shaper, SLOT(reshape()));
    QObject::connect(&window, &QWindow::widthChanged, shaper, &WindowShaper::reshape);
    QObject::connect(&window, &QWindow::heightChanged, shaper, &WindowShaper::reshape);
    shaper->reshape();
    return item;
}

QRegion QmlNotchHost::roundedBottom(QSize size, int radius) { return desktop::roundedBottom(size, radius); }

void QmlNotchHost::release(Model& model) {
    if (measuredModel_ == &model) {
        measurer_.reset();
        measuredModel_ = nullptr;
    }
    // Only one model is ever hosted at a time.
    delete root_.data();
}

QQuickItem* QmlNotchHost::root() const { return root_.data(); }

double QmlNotchHost::measureExpandedHeight(Model& model, double width, double availableHeight) {
    if (!measurer_ || measuredModel_ != &model) {
        QQmlEngine::setObjectOwnership(&model, QQmlEngine::CppOwnership);
        measurer_.reset(create(kContentUrl, {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                                             {QStringLiteral("forceExpanded"), true}}));
        measuredModel_ = measurer_ ? &model : nullptr;
    }
    if (!measurer_)
        return 0;
    measurer_->setWidth(width);
    return std::min(measurer_->implicitHeight(), availableHeight);
}

QQuickItem* QmlNotchHost::create(const QString& url, const QVariantMap& properties) {
    QQmlComponent component(&engine(), QUrl(url), QQmlComponent::PreferSynchronous);
    QObject* object = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        lastError_ = component.errorString();
        qWarning("Velmora: the control panel could not be loaded: %s", qPrintable(lastError_));
        return nullptr;
    }
    lastError_.clear();
    return item;
}

} // namespace velmora::desktop

#include "QmlNotchHost.moc"
