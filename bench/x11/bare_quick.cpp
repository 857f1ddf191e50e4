// The yardstick for start-up time: the least a Qt Quick program does to show a small window drawn
// in software, titled like the control panel so the same timer recognises it.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { color: \"black\"; radius: 10 }", QUrl());
    QQuickWindow window;
    window.setTitle(QStringLiteral("Velmora controls"));
    window.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(870, 0, 180, 32);
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        return 1;
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();
    return app.exec();
}
