/*
 * Fits the X11 services to the session they run in. On a Wayland session the constructor tries to
 * send the command shortcuts through the desktop's portal and to merge the compositor's window
 * list with the X11 one. Either attempt may come to nothing; its pointers then stay empty, and
 * hotKeyService() and windows() hand out the plain X11 services.
 */
#include "platform/x11/X11Platform.h"

#include "hotkeys/Command.h"
#include "hotkeys/HotKeys.h"
#include "platform/desktop/commands/RuntimeDir.h"
#include "platform/desktop/panel/PanelModule.h"
#include "platform/x11/session/X11Coordinates.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace velmora::x11 {

X11Platform::X11Platform(const QString& settingsPath, const QString& autostartPath)
    : loginItem(autostartPath, QCoreApplication::applicationFilePath()), defaults(settingsPath) {
    if (!session.wayland)
        return;
    useShortcutPortal();
    listWaylandWindows();
}

void X11Platform::useShortcutPortal() {
    // The portal is started on demand by the bus; a desktop without one answers at once.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!desktop::PortalHotKeyService::offered(bus, 1000))
        return;
    // Gives a command only for an id with our signature and a known raw value. The portal's
    // descriptions and the routing below both use it, so they agree on what a command is.
    auto command = [](const HotKeyID& id) {
        return id.signature == kHotKeySignature ? commandFromRawValue(static_cast<int>(id.id)) : std::nullopt;
    };
    portalHotKeys = std::make_unique<desktop::PortalHotKeyService>(bus, [command](const HotKeyID& id) {
        const std::optional<Command> c = command(id);
        return c ? QStringLiteral("Velmora: ") + displayName(*c) : QStringLiteral("Velmora");
    });
    routedHotKeys = std::make_unique<desktop::RoutedHotKeyService>(
        *portalHotKeys, hotKeys, [command](const HotKeyID& id) { return command(id).has_value(); });
    // Set only once the routing exists, as platform() passes the session on.
    session.hotKeysThroughPortal = true;
}

void X11Platform::listWaylandWindows() {
    wayland::WaylandWindowList* list = nullptr;
    const QString swaySocket = qEnvironmentVariable("SWAYSOCK");
    // A sway that isn't available is dropped again, which leaves the list null and lets the KDE
    // branch have its turn.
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
    // The screen space is asked for at each conversion, not captured once, so a changed layout is
    // taken into account.
    mergedWindows = std::make_unique<wayland::MergedWindowServer>(
        windowServer, *list, [](const QRect& root) { return ScreenSpace::current().toTopLeft(root); });
    session.waylandWindowsListed = true;
}

std::unique_ptr<desktop::PanelViews> X11Platform::loadViews() {
    QString error;
    std::unique_ptr<desktop::PanelViews> views = desktop::loadPanelViews(&error);
    if (!views)
        qWarning("Velmora: the control panel could not be loaded: %s", qPrintable(error));
    return views;
}

} // namespace velmora::x11
