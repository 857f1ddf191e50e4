#include "platform/x11/session/X11Screens.h"

#include "platform/x11/session/X11Coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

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
        screen.frame = space.toSeam(QRectF(s->geometry()));
        screen.visibleFrame = space.toSeam(QRectF(s->availableGeometry()));
        return screen;
    };
    result.push_back(describe(primary));
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary)
            result.push_back(describe(s));
    return result;
}

void X11Screens::onScreensChanged(std::function<void()> changed) { changed_ = std::move(changed); }

} // namespace velmora::x11
