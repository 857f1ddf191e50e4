#include "platform/x11/session/X11Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

namespace velmora::x11 {

void X11Application::setAccessoryPolicy() { QGuiApplication::setQuitOnLastWindowClosed(false); }

void X11Application::installEditMenu(const std::vector<MenuItem>&) {}

void X11Application::terminate() {
    // Queued, so the caller's own work finishes before aboutToQuit runs the controller's termination.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

qint64 X11Application::processId() const { return QCoreApplication::applicationPid(); }

} // namespace velmora::x11
