// What the program says about the session it runs in: nothing on X11, the limited parts and why on
// a Wayland session, in `velmora status` and once in the status line.
#include "Fixture.h"

#include "app/SessionLimits.h"
#include "app/StatusReport.h"

using namespace velmora;

namespace {

struct Case {
    const char* name;
    SessionTraits session;
    const char* notice;
    QStringList limitStarts; // how each "limited:" line begins
};

class SessionLimits : public test::ControllerTest, public ::testing::WithParamInterface<Case> {};

const Case kCases[] = {
    {"X11", {false, {}, false}, "", {}},
    {"SwayListsItsWindows",
     {true, QStringLiteral("sway"), true},
     "Wayland: hot keys and glass limited (velmora status)",
     {QStringLiteral("hot keys: only while an X11 window has the focus; bind `velmora blur-area`"),
      QStringLiteral("glass: over Wayland windows a frosted tint")}},
    {"KdeWithoutAList",
     {true, QStringLiteral("KDE"), false},
     "Wayland: hot keys, glass and tied masks limited (velmora status)",
     {QStringLiteral("hot keys:"), QStringLiteral("glass:"),
      QStringLiteral("tied masks: X11 windows only; Wayland windows can be tied on sway and KDE only")}},
    {"KdeWithTheShortcutPortal",
     {true, QStringLiteral("KDE"), false, true},
     "Wayland: glass and tied masks limited (velmora status)",
     {QStringLiteral("hot keys: the commands' keys through the desktop's shortcut portal"), QStringLiteral("glass:"),
      QStringLiteral("tied masks:")}},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(, SessionLimits, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SessionLimits, StatusNamesTheLimitedPartsAndTheLineSaysSoOnce) {
    const Case& c = GetParam();
    onboarded();
    sim.session = c.session;
    launch();
    const QStringList lines = QString::fromUtf8(statusReport(*controller)).split(u'\n', Qt::SkipEmptyParts);
    if (!c.session.wayland) {
        // Exactly what an X11 session always printed: scripts reading it see no change.
        EXPECT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
        EXPECT_FALSE(model().message().startsWith(u"Wayland"));
        return;
    }
    EXPECT_EQ(model().message(), QString::fromUtf8(c.notice));
    EXPECT_EQ(lines.value(4), QStringLiteral("session: ") + sessionName(c.session));
    const QStringList limited = lines.mid(5);
    ASSERT_EQ(limited.size(), c.limitStarts.size()) << lines.join(u'|').toStdString();
    for (qsizetype i = 0; i < limited.size(); ++i)
        EXPECT_TRUE(limited[i].startsWith(QStringLiteral("limited: ") + c.limitStarts[i]))
            << limited[i].toStdString();
    // Hot keys name where this desktop binds shell commands.
    const QString where =
        c.session.compositor == u"sway" ? QStringLiteral("sway's config") : QStringLiteral("System Settings");
    EXPECT_TRUE(limited[0].contains(where)) << limited[0].toStdString();

    // Said once: the next message replaces it for good.
    model().setMessage(QStringLiteral("Area hidden"));
    controller->displaysChanged();
    EXPECT_EQ(model().message(), QStringLiteral("Area hidden"));
}
