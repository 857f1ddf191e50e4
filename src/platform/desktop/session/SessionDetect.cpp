#include "platform/desktop/session/SessionDetect.h"

namespace velmora::desktop {

SessionTraits detectSession(const QProcessEnvironment& environment) {
    SessionTraits traits;
    const QString type = environment.value(QStringLiteral("XDG_SESSION_TYPE")).toLower();
    // A session manager that says x11 is believed over a stray WAYLAND_DISPLAY (one left behind by a
    // nested compositor, say); without its word, a Wayland display means a Wayland session.
    traits.wayland = type == u"wayland" ||
                     (type != u"x11" && !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty());
    if (!traits.wayland)
        return traits;
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toLower().split(u':', Qt::SkipEmptyParts);
    if (!environment.value(QStringLiteral("SWAYSOCK")).isEmpty() || desktops.contains(u"sway"))
        traits.compositor = QStringLiteral("sway");
    else if (desktops.contains(u"kde") || !environment.value(QStringLiteral("KDE_FULL_SESSION")).isEmpty())
        traits.compositor = QStringLiteral("KDE");
    else if (desktops.contains(u"gnome"))
        traits.compositor = QStringLiteral("GNOME");
    else if (!desktops.isEmpty())
        traits.compositor = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':').front();
    return traits;
}

} // namespace velmora::desktop
