#include "platform/desktop/panel/QmlNotchHost.h"

#include "model/Model.h"
#include "platform/desktop/panel/NotchIconProvider.h"
#include "platform/desktop/panel/QuickPanelSurface.h"
#include "platform/desktop/panel/StripPreview.h"

#include <QQmlComponent>
#include <QQmlProperty>
#include <QRegion>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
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
        if (window_)
            window_->setMask(QmlNotchHost::roundedBottom(
                window_->size(), qRound(QQmlProperty::read(&root_, QStringLiteral("cornerRadius")).toDouble())));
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
    // The panel is drawn in software: no GL stack in memory, and it runs on any X server.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

QmlNotchHost::~QmlNotchHost() {
    // Items must go before the engine that runs their bindings.
    delete preview_.data();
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

void QmlNotchHost::host(Panel& panel, Model& model) {
    auto* surface = dynamic_cast<QuickPanelSurface*>(&panel);
    if (!surface || !surface->quickWindow())
        return;
    QQuickWindow& window = *surface->quickWindow();
    delete root_.data();
    delete preview_.data();
    // Starting the QML engine and loading the views takes longer than everything else before the
    // strip is on screen: the strip shows first, drawn without them.
    auto* preview = new StripPreview(model, window.contentItem());
    preview->setSize(window.contentItem()->size());
    QObject::connect(window.contentItem(), &QQuickItem::widthChanged, preview,
                     [preview, &window] { preview->setWidth(window.contentItem()->width()); });
    QObject::connect(window.contentItem(), &QQuickItem::heightChanged, preview,
                     [preview, &window] { preview->setHeight(window.contentItem()->height()); });
    auto shape = [&window] { window.setMask(roundedBottom(window.size(), StripPreview::kCornerRadius)); };
    QObject::connect(&window, &QWindow::widthChanged, preview, shape);
    QObject::connect(&window, &QWindow::heightChanged, preview, shape);
    shape();
    preview_ = preview;
    previewWindow_ = &window;
    previewModel_ = &model;
    // The views come right after the first frame; the open panel needs them at once.
    QObject::connect(&window, &QQuickWindow::frameSwapped, preview,
                     [this] { QTimer::singleShot(0, preview_.data(), [this] { loadViews(); }); });
    QObject::connect(&model, &Model::expandedChanged, preview, [this] { loadViews(); });
}

void QmlNotchHost::loadViews() {
    if (!preview_ || !previewWindow_ || !previewModel_)
        return;
    QQuickWindow& window = *previewWindow_;
    Model& model = *previewModel_;
    QQuickItem* preview = preview_.data();
    // The preview's connections go with it; the views take over the window's shape.
    preview_.clear();
    hostIn(window, model);
    delete preview;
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

QRegion QmlNotchHost::roundedBottom(QSize size, int radius) {
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    const int r = std::clamp(radius, 0, std::min(w, h) / 2);
    QRegion region(0, 0, w, h - r);
    // One scan line per pixel row of the corners, inset to where the corner circle crosses the row's middle.
    for (int row = 0; row < r; ++row) {
        const double dy = row + 0.5; // below the circles' centres
        const int inset = int(std::lround(r - std::sqrt(double(r) * r - dy * dy)));
        region += QRect(inset, h - r + row, w - 2 * inset, 1);
    }
    return region;
}

void QmlNotchHost::release(Model& model) {
    if (previewModel_ == &model) {
        delete preview_.data();
        previewModel_ = nullptr;
    }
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
