#pragma once

#include "platform/Platform.h"
#include "platform/desktop/auth/PamAuthenticator.h"
#include "platform/desktop/hotkeys/PortalHotKeyService.h"
#include "platform/desktop/hotkeys/RoutedHotKeyService.h"
#include "platform/desktop/panel/DeferredNotchHost.h"
#include "platform/desktop/session/SessionDetect.h"
#include "platform/desktop/settings/IniDefaultsStore.h"
#include "platform/desktop/settings/XdgLoginItem.h"
#include "platform/wayland/MergedWindowServer.h"
#include "platform/wayland/kwin/KWinWindows.h"
#include "platform/wayland/sway/SwayWindows.h"
#include "platform/x11/auth/X11PromptSeat.h"
#include "platform/x11/keyboard/X11HotKeyService.h"
#include "platform/x11/keyboard/X11KeyMonitor.h"
#include "platform/x11/keyboard/X11Keyboard.h"
#include "platform/x11/panels/X11Panels.h"
#include "platform/x11/panels/X11Stacking.h"
#include "platform/x11/panels/X11Ties.h"
#include "platform/x11/session/X11Application.h"
#include "platform/x11/session/X11Clock.h"
#include "platform/x11/session/X11Pointer.h"
#include "platform/x11/session/X11RootChildNoise.h"
#include "platform/x11/session/X11Screens.h"
#include "platform/x11/windows/X11Accessibility.h"
#include "platform/x11/windows/X11WindowMirror.h"

#include <memory>

namespace velmora::x11 {

// Every platform service on a real X server. Made after the Qt application, before the controller.
struct X11Platform {
    // `settingsPath` and `autostartPath` default to the user's standard files.
    explicit X11Platform(const QString& settingsPath = desktop::IniDefaultsStore::standardPath(),
                         const QString& autostartPath = desktop::XdgLoginItem::standardEntryPath());
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    // First: the services below are made for the session they run in.
    SessionTraits session = desktop::detectSession();
    // Before every service that filters X events: it must see them after all of those.
    X11RootChildNoise rootChildNoise;
    X11Application application;
    X11Clock clock;
    X11Screens screens;
    X11Pointer pointer{session.wayland};
    X11Stacking stacking;
    X11Panels panels{stacking, &ties, session.wayland};
    desktop::DeferredNotchHost notchContent{loadViews};
    X11Keyboard keyboard;
    X11KeyMonitor keyMonitor{keyboard};
    X11HotKeyService hotKeys{keyboard};
    X11WindowMirror windowServer{ScreenSpace::current};
    // Made after the mirror it reads; the panels only keep its address until a mask is tied.
    X11Ties ties{windowServer};
    X11Accessibility accessibility{windowServer};
    X11PromptSeat promptSeat{&stacking};
    desktop::PamAuthenticator authenticator{promptSeat, "velmora"};
    desktop::XdgLoginItem loginItem;
    desktop::IniDefaultsStore defaults;
    // On sway and KDE: their Wayland windows, put in among the X11 ones. None elsewhere.
    std::unique_ptr<wayland::SwayWindows> sway;
    std::unique_ptr<wayland::KWinWindows> kwin;
    std::unique_ptr<wayland::MergedWindowServer> mergedWindows;
    // On a Wayland session whose desktop offers the shortcut portal, the commands' keys go through it
    // (X grabs fire only while an X11 window has the keyboard); the keys held only for a moment (undo,
    // redo, Escape while covered) stay X grabs, since the portal would bind them for every application.
    std::unique_ptr<desktop::PortalHotKeyService> portalHotKeys;
    std::unique_ptr<desktop::RoutedHotKeyService> routedHotKeys;

    HotKeyService& hotKeyService() {
        return routedHotKeys ? static_cast<HotKeyService&>(*routedHotKeys) : hotKeys;
    }

    // The window list the logic sees: X11's, merged with the compositor's where it lists its own.
    WindowServer& windows() {
        return mergedWindows ? static_cast<WindowServer&>(*mergedWindows) : windowServer;
    }

    Platform platform() {
        return {application,   clock,         clock,      screens,         pointer,
                panels,        notchContent,  keyMonitor, hotKeyService(), windows(),
                accessibility, authenticator, loginItem,  defaults,        session};
    }

private:
    // The control panel's views, from the panel module; none (and a warning) when it cannot be loaded.
    static std::unique_ptr<desktop::PanelViews> loadViews();
    void useShortcutPortal();
    void listWaylandWindows();
};

} // namespace velmora::x11
