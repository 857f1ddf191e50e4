// The session as its environment describes it.
#include "platform/desktop/session/SessionDetect.h"

#include <gtest/gtest.h>

using namespace velmora;

// XDG_SESSION_TYPE decides when it is set, whatever its letter case; without it a WAYLAND_DISPLAY
// is enough. The compositor is named only for Wayland sessions, so KDE under x11 still gives an
// empty name, and "ubuntu:GNOME" is reduced to "GNOME".
TEST(SessionDetect, ReadsTheSessionTypeAndNamesTheCompositor) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        bool wayland;
        const char* compositor;
    };
    const Case cases[] = {
        {{}, false, ""},
        {{{"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, false, ""},
        // A Wayland display left behind by a nested compositor does not outvote the session manager.
        {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-1"}}, false, ""},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}}, true, "sway"},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, true, "KDE"},
        {{{"XDG_SESSION_TYPE", "Wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, true, "GNOME"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"KDE_FULL_SESSION", "true"}}, true, "KDE"},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "Hyprland"}}, true, "Hyprland"},
        {{{"XDG_SESSION_TYPE", "wayland"}}, true, ""},
    };
    for (const Case& c : cases) {
        // Starts empty instead of inheriting the environment of the process, so the desktop the
        // tests run on cannot change a result.
        QProcessEnvironment env;
        // Collects the row's variables as NAME=value text, because the rows have no names and a
        // failure must show which one it was.
        QString shown;
        for (const auto& [name, value] : c.env) {
            env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
            shown += QStringLiteral("%1=%2 ").arg(name, value);
        }
        const SessionTraits traits = desktop::detectSession(env);
        EXPECT_EQ(traits.wayland, c.wayland) << shown.toStdString();
        EXPECT_EQ(traits.compositor, QString::fromUtf8(c.compositor)) << shown.toStdString();
        EXPECT_FALSE(traits.waylandWindowsListed) << "only a working window list says so";
    }
}
