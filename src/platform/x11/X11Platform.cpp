#include "platform/x11/X11Platform.h"

#include "platform/desktop/commands/RuntimeDir.h"
#include "platform/x11/session/X11Coordinates.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace velmora::x11 {

X11Platform::X11Platform(const QString& settingsPath, const QString& autostartPath)
    : loginItem(autostartPath, QCoreApplication::applicationFilePath()), defaults(settingsPath) {
    if (!session.wayland)
        return;
    wayland::WaylandWindowList* list = nullptr;
    const QString swaySocket = qEnvironmentVariable("SWAYSOCK");
    if (!swaySocket.isEmpty()) {
        sway = std::make_unique<wayland::SwayWindows>(swaySocket);
        if (sway->available())
            list = sway.get();
        else
            sway.reset();
    }
    if (!list && session.compositor == u"KDE") {
        QString error;
        const std::optional<QString> runtimeDir = desktop::RuntimeDir::prepare(&error);
        kwin = std::make_unique<wayland::KWinWindows>(QDBusConnection::sessionBus(),
                                                      runtimeDir.value_or(QString()));
        if (kwin->available())
            list = kwin.get();
        else
            kwin.reset();
    }
    if (!list)
        return;
    mergedWindows = std::make_unique<wayland::MergedWindowServer>(
        windowServer, *list, [](const QRect& root) { return ScreenSpace::current().toTopLeft(root); });
    session.waylandWindowsListed = true;
}

void X11Platform::prepareGraphics() {
    // GL on a software rasteriser costs three times the memory for a panel this simple.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace velmora::x11
