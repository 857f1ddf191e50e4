/*
 * Turns the traits of a session into text for the user: its name, one sentence per limit, and a
 * short notice of the limited parts. The functions keep no state; they read SessionTraits and
 * build new strings. Each public one tests `wayland` first, so an X11 session leaves early.
 * sessionLimits and sessionNotice read the same flags separately, so a limit added to one needs
 * its counterpart in the other.
 */
#include "app/SessionLimits.h"

namespace velmora {

namespace {

// The match is exact and case-sensitive. Any other name, the empty one included, gets the general
// wording, so the sentence built around it stays complete.
QString whereToBindKeys(const QString& compositor) {
    if (compositor == u"sway")
        return QStringLiteral("bindsym lines in sway's config");
    if (compositor == u"KDE")
        return QStringLiteral("System Settings → Shortcuts");
    if (compositor == u"GNOME")
        return QStringLiteral("Settings → Keyboard → Custom Shortcuts");
    return QStringLiteral("the desktop's keyboard settings");
}

} // namespace

QString sessionName(const SessionTraits& session) {
    if (!session.wayland)
        return QStringLiteral("X11");
    if (session.compositor.isEmpty())
        return QStringLiteral("Wayland through Xwayland");
    return QStringLiteral("Wayland (%1) through Xwayland").arg(session.compositor);
}

QStringList sessionLimits(const SessionTraits& session) {
    if (!session.wayland)
        return {};
    // Xwayland hands X clients the keyboard only while one of theirs has the focus, shows them no
    // Wayland window, and lets them read no Wayland window's pixels.
    QStringList limits;
    // Both branches add a line: the portal narrows this limit but does not lift it, whereas
    // sessionNotice leaves hot keys out once the portal carries them.
    if (session.hotKeysThroughPortal)
        limits << QStringLiteral(
                      "hot keys: the commands' keys through the desktop's shortcut portal (change them "
                      "in %1); undo and Escape only while an X11 window has the focus")
                      .arg(whereToBindKeys(session.compositor));
    else
        limits << QStringLiteral(
                      "hot keys: only while an X11 window has the focus; bind `velmora blur-area`, "
                      "`velmora cover`, `velmora clear`, `velmora toggle` in %1")
                      .arg(whereToBindKeys(session.compositor));
    limits << QStringLiteral(
        "glass: over Wayland windows a frosted tint, since their content cannot be read");
    if (!session.waylandWindowsListed)
        limits << QStringLiteral(
            "tied masks: X11 windows only; Wayland windows can be tied on sway and KDE only");
    return limits;
}

QString sessionNotice(const SessionTraits& session) {
    if (!session.wayland)
        return {};
    QStringList parts;
    if (!session.hotKeysThroughPortal)
        parts << QStringLiteral("hot keys");
    // Added without a condition, so takeLast() below never meets an empty list.
    parts << QStringLiteral("glass");
    if (!session.waylandWindowsListed)
        parts << QStringLiteral("tied masks");
    // With all three parts, `last` is "tied masks" and the result reads "hot keys, glass and tied
    // masks"; with glass alone the list is empty and `last` stands by itself.
    const QString last = parts.takeLast();
    const QString listed =
        parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    return QStringLiteral("Wayland: %1 limited (velmora status)").arg(listed);
}

} // namespace velmora
