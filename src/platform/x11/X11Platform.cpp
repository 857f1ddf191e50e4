#include "platform/x11/X11Platform.h"

#include "platform/x11/session/X11Coordinates.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace velmora::x11 {

X11Platform::X11Platform(const QString& settingsPath, const QString& autostartPath)
    : loginItem(autostartPath, QCoreApplication::applicationFilePath()), defaults(settingsPath) {
    const QString swaySocket = qEnvironmentVariable("SWAYSOCK");
    if (!session.wayland || swaySocket.isEmpty())
        return;
    sway = std::make_unique<wayland::SwayWindows>(swaySocket);
    if (!sway->available()) {
        sway.reset();
        return;
    }
    mergedWindows = std::make_unique<wayland::MergedWindowServer>(
        windowServer, *sway, [](const QRect& root) { return ScreenSpace::current().toTopLeft(root); });
    session.waylandWindowsListed = true;
}

void X11Platform::prepareGraphics() {
    // GL on a software rasteriser costs three times the memory for a panel this simple.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace velmora::x11
