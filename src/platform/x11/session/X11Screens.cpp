#include "platform/x11/session/X11Screens.h"

#include "platform/x11/session/X11Connection.h"
#include "platform/x11/session/X11Coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <xcb/xcb.h>

namespace velmora::x11 {

X11Screens::X11Screens() {
    auto* app = qGuiApp;
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        watch(s);
        scheduleChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { scheduleChanged(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { scheduleChanged(); });
}

void X11Screens::watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &X11Screens::scheduleChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &X11Screens::scheduleChanged);
}

void X11Screens::scheduleChanged() {
    // RandR reports one monitor change as several Qt signals; the logic rebuilds covers and
    // overlays on each notification, so it hears of them once, after the burst.
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        if (changed_)
            changed_();
    });
}

std::vector<Screen> X11Screens::screens() const {
    std::vector<Screen> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return result;
    const ScreenSpace space = ScreenSpace::current();
    auto describe = [&space](const QScreen* s) {
        Screen screen;
        screen.frame = space.toSeam(ScreenSpace::deviceFromQt(*s, QRectF(s->geometry())));
        screen.visibleFrame = space.toSeam(ScreenSpace::deviceFromQt(*s, QRectF(s->availableGeometry())));
        return screen;
    };
    result.push_back(describe(primary));
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary)
            result.push_back(describe(s));
    return result;
}

Rect X11Screens::desktopFrame() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return Rect::null();
    // The root window is what a full-screen capture records. RandR monitors need not fill it: a
    // monitor may show only part of an output, and displays of different sizes leave strips no
    // monitor shows. Its size is asked for now, because the connection's setup data keeps the
    // size the server had when we connected.
    QRectF desktop;
    for (const QScreen* s : QGuiApplication::screens())
        desktop = desktop.united(ScreenSpace::deviceFromQt(*s, QRectF(s->geometry())));
    xcb_connection_t* c = connection();
    if (const std::uint32_t root = rootWindow(); c && root) {
        if (auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr)) {
            desktop = desktop.united(QRectF(0, 0, geometry->width, geometry->height));
            std::free(geometry);
        }
    }
    return ScreenSpace::current().toSeam(desktop);
}

void X11Screens::onScreensChanged(std::function<void()> changed) { changed_ = std::move(changed); }

} // namespace velmora::x11
