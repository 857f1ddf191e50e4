#pragma once

#include "XSession.h"

#include "model/Model.h"
#include "platform/desktop/panel/QmlNotchHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace velmora::test {

// The control panel's views in a real window of their own, bound to a model the test supplies.
class NotchView {
public:
    explicit NotchView(Model& model, QSize size = {460, 460}) : model_(model) {
        window.resize(size);
        root = host.hostIn(window, model);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
    }

    // The first item named `name` in the visual tree, searched depth first.
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const {
        QQuickItem* start = from ? from : root;
        if (!start)
            return nullptr;
        for (QQuickItem* child : start->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = find(name, child))
                return found;
        }
        return nullptr;
    }
    QQuickItem* mainPage() const { return find(QStringLiteral("mainPage")); }
    QQuickItem* settingsPage() const { return find(QStringLiteral("settingsPage")); }

    // Wait, with a deadline, until `done` holds; animations and queued work run meanwhile.
    static bool waitFor(const std::function<bool()>& done, int ms = 3000) { return x11::testing::waitUntil(done, ms); }

    // Open the panel on `page` and wait until that page is fully shown.
    bool open(Page page = Page::main) {
        model_.setExpanded(true);
        model_.setPage(page);
        QQuickItem* shown = page == Page::main ? mainPage() : settingsPage();
        QQuickItem* hidden = page == Page::main ? settingsPage() : mainPage();
        QQuickItem* area = find(QStringLiteral("pageArea"));
        return waitFor([&] { return area->opacity() == 1.0 && shown->opacity() == 1.0 && !hidden->isVisible(); });
    }

    QPoint centreOf(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem* item) { QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(item)); }

    // A property of the item or an attached one such as "Accessible.name".
    static QVariant read(QQuickItem* item, const char* name) {
        return QQmlProperty(item, QString::fromLatin1(name), qmlContext(item)).read();
    }
    static QString text(QQuickItem* item) { return read(item, "text").toString(); }

    desktop::QmlNotchHost host;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    bool exposed = false;

private:
    Model& model_;
};

} // namespace velmora::test
