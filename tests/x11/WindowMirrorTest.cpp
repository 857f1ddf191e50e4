#include "XTestSupport.h"

#include "platform/x11/windows/X11Accessibility.h"
#include "platform/x11/windows/X11WindowMirror.h"
#include "windows/Windows.h"

#include <QCoreApplication>
#include <QRect>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace velmora::x11 {
namespace {

using test::Child;
using test::Client;
using test::WindowManager;
using test::XTerm;
using test::run;
using test::waitFor;

const QRect primaryAtOrigin(0, 0, 1920, 1080);

std::optional<WindowEntry> entryOf(const X11WindowMirror& mirror, xcb_window_t window) {
    const auto list = mirror.onScreenWindows();
    if (!list)
        return std::nullopt;
    for (const WindowEntry& e : *list)
        if (e.value(WindowKey::number).toUInt() == window)
            return e;
    return std::nullopt;
}

QRect boundsOf(const WindowEntry& e) {
    const QVariantMap b = e.value(WindowKey::bounds).toMap();
    return QRect(b.value("X").toInt(), b.value("Y").toInt(), b.value("Width").toInt(), b.value("Height").toInt());
}

// The listed windows among `windows`, front to back.
std::vector<xcb_window_t> orderOf(const X11WindowMirror& mirror, const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_window_t> result;
    for (const WindowEntry& e : mirror.onScreenWindows().value_or(std::vector<WindowEntry>{})) {
        const xcb_window_t w = e.value(WindowKey::number).toUInt();
        if (std::find(windows.begin(), windows.end(), w) != windows.end())
            result.push_back(w);
    }
    return result;
}

bool listed(const X11WindowMirror& mirror, xcb_window_t w) { return entryOf(mirror, w).has_value(); }

// The mirror, after all it was told, says what a mirror made now from scratch says.
void expectMatchesFreshRead(const X11WindowMirror& mirror) {
    X11WindowMirror fresh([] { return ScreenSpace(primaryAtOrigin, 1.0); });
    mirror.update();
    EXPECT_EQ(mirror.onScreenWindows(), fresh.onScreenWindows());
}

QString hex(xcb_window_t w) { return QStringLiteral("0x%1").arg(w, 0, 16); }

// --- with a window manager -------------------------------------------------------------------

class ManagedMirror : public ::testing::Test {
protected:
    WindowManager wm;
    X11WindowMirror mirror{[] { return ScreenSpace(primaryAtOrigin, 1.0); }};
    X11Accessibility ax{mirror};
};

TEST_F(ManagedMirror, ListsAnXtermWithItsFrameOwnerAndTitle) {
    XTerm xterm;
    ASSERT_TRUE(waitFor([&] { return listed(mirror, xterm.window()); }));
    const WindowEntry e = *entryOf(mirror, xterm.window());
    const QRect frame = *test::outerFrame(xterm.window());
    EXPECT_EQ(e.value(WindowKey::ownerName).toString(), "XTerm");
    EXPECT_EQ(e.value(WindowKey::ownerPID).toLongLong(), xterm.pid());
    EXPECT_EQ(e.value(WindowKey::layer).toInt(), 0);
    EXPECT_DOUBLE_EQ(e.value(WindowKey::alpha).toDouble(), 1.0);
    EXPECT_EQ(boundsOf(e), frame);

    // Bounds are relative to the primary screen, wherever it sits in root coordinates.
    X11WindowMirror shifted([] { return ScreenSpace(QRect(100, 50, 800, 600), 1.0); });
    EXPECT_EQ(boundsOf(*entryOf(shifted, xterm.window())), frame.translated(-100, -50));

    // At 150 % the bounds and the accessibility frame are points; where the list placed the window
    // comes back in whole device pixels.
    X11WindowMirror scaled([] { return ScreenSpace(QRect(100, 50, 1200, 900), 1.5); });
    const QVariantMap b = entryOf(scaled, xterm.window())->value(WindowKey::bounds).toMap();
    EXPECT_DOUBLE_EQ(b.value("X").toDouble(), (frame.x() - 100) / 1.5);
    EXPECT_DOUBLE_EQ(b.value("Height").toDouble(), frame.height() / 1.5);
    X11Accessibility scaledAx{scaled};
    EXPECT_NEAR(scaledAx.position(AXElement{xterm.window()})->y, (frame.y() - 50) / 1.5, 1e-9);
    ASSERT_TRUE(scaled.placementOf(xterm.window()) && mirror.placementOf(xterm.window()));
    EXPECT_EQ(scaled.placementOf(xterm.window())->inside, mirror.placementOf(xterm.window())->inside);

    // The accessibility window of the xterm's process is the same window, with the same frame.
    const auto elements = ax.windows(static_cast<std::int32_t>(xterm.pid()), 0.1);
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 1u);
    EXPECT_EQ(ax.position(elements->front()), (Point{double(frame.x()), double(frame.y())}));
    EXPECT_EQ(ax.size(elements->front()), (Size{double(frame.width()), double(frame.height())}));
    EXPECT_EQ(ax.title(elements->front()), QString("Inbox"));
    EXPECT_TRUE(ax.isTrusted());
}

TEST_F(ManagedMirror, FollowsMovesResizesAndRaises) {
    XTerm a(QStringLiteral("A"), QStringLiteral("60x20+100+100"));
    XTerm b(QStringLiteral("B"), QStringLiteral("60x20+400+300"));
    const std::vector<xcb_window_t> both{a.window(), b.window()};
    ASSERT_TRUE(waitFor([&] { return orderOf(mirror, both).size() == 2; }));

    run("xdotool", {"windowmove", QString::number(a.window()), "700", "400"});
    EXPECT_TRUE(waitFor([&] { return boundsOf(*entryOf(mirror, a.window())) == *test::outerFrame(a.window()); }));
    EXPECT_EQ(boundsOf(*entryOf(mirror, a.window())).topLeft(), test::outerFrame(a.window())->topLeft());

    run("xdotool", {"windowsize", QString::number(a.window()), "300", "120"});
    EXPECT_TRUE(waitFor([&] {
        const QRect r = boundsOf(*entryOf(mirror, a.window()));
        return r == *test::outerFrame(a.window()) && r.width() < 320;
    }));

    run("xdotool", {"windowactivate", "--sync", QString::number(b.window())});
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, both) == std::vector<xcb_window_t>{b.window(), a.window()}; }));
    run("xdotool", {"windowactivate", "--sync", QString::number(a.window())});
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, both) == std::vector<xcb_window_t>{a.window(), b.window()}; }));
    expectMatchesFreshRead(mirror);
}

TEST_F(ManagedMirror, HidesMinimisedAndOtherDesktopWindowsAndNoticesAClose) {
    XTerm xterm;
    XTerm sticky(QStringLiteral("Everywhere"), QStringLiteral("40x10+900+600"));
    const QString id = QString::number(xterm.window());
    ASSERT_TRUE(waitFor([&] { return listed(mirror, xterm.window()) && listed(mirror, sticky.window()); }));
    run("xdotool", {"set_desktop_for_window", QString::number(sticky.window()), "-1"});
    ASSERT_TRUE(waitFor([&] {
        return run("xprop", {"-id", hex(sticky.window()), "_NET_WM_DESKTOP"}).contains("4294967295");
    }));

    run("xdotool", {"windowminimize", "--sync", id});
    EXPECT_TRUE(waitFor([&] { return !listed(mirror, xterm.window()); }));
    EXPECT_TRUE(mirror.windowExists(xterm.window()));
    run("xdotool", {"windowactivate", "--sync", id});
    EXPECT_TRUE(waitFor([&] { return listed(mirror, xterm.window()); }));

    run("wmctrl", {"-s", "1"});
    EXPECT_TRUE(waitFor([&] { return !listed(mirror, xterm.window()); }));
    EXPECT_TRUE(listed(mirror, sticky.window()));
    EXPECT_TRUE(mirror.windowExists(xterm.window()));
    run("wmctrl", {"-s", "0"});
    EXPECT_TRUE(waitFor([&] { return listed(mirror, xterm.window()); }));
    expectMatchesFreshRead(mirror);

    xterm.close();
    EXPECT_TRUE(waitFor([&] { return !listed(mirror, xterm.window()) && !mirror.windowExists(xterm.window()); }));
}

TEST_F(ManagedMirror, KeepsTitlesCurrent) {
    XTerm xterm(QStringLiteral("(3) Inbox"));
    ASSERT_TRUE(waitFor([&] { return listed(mirror, xterm.window()); }));
    EXPECT_EQ(mirror.titleOf(xterm.window()), QString("(3) Inbox"));
    for (const QString& title : {QStringLiteral("Sent"), QStringLiteral("(4) Inbox"), QStringLiteral("Ünïcödé ✓")}) {
        xterm.setTitle(title);
        EXPECT_TRUE(waitFor([&] { return mirror.titleOf(xterm.window()) == title; })) << title.toStdString();
    }
}

TEST_F(ManagedMirror, FollowsWindowsMovedWhileTheyAreRead) {
    // The window manager frames each new window and moves the frame on the client's requests.
    // Moves that reach the server while the mirror reads a client, or walks up to its frame, are
    // told by events the mirror handles before those replies: it must still end where they went.
    Client client;
    Client other;
    std::vector<xcb_window_t> windows;
    for (int round = 0; round < 8; ++round) {
        std::vector<xcb_window_t> fresh;
        for (int i = 0; i < 5; ++i) {
            fresh.push_back(client.create(100 + 300 * i, 60 + 120 * round, 120, 60));
            client.map(fresh.back());
        }
        client.sync();
        for (int step = 1; step <= 3; ++step) {
            // As in UnmanagedMirror.NoReplyUndoesANewerEvent: the pause only makes overtaking likely.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            for (std::size_t i = 0; i < fresh.size(); ++i)
                other.move(fresh[i], static_cast<int>(100 + 300 * i + 40 * step),
                           60 + 120 * round + 10 * step);
            other.sync();
        }
        windows.insert(windows.end(), fresh.begin(), fresh.end());
    }
    ASSERT_TRUE(waitFor([&] { return orderOf(mirror, windows).size() == windows.size(); }));
    auto wrong = [&] {
        QStringList found;
        for (xcb_window_t w : windows) {
            const auto e = entryOf(mirror, w);
            const auto frame = test::outerFrame(w);
            if (!e || !frame || boundsOf(*e) != *frame)
                found << hex(w);
        }
        return found;
    };
    waitFor([&] { return wrong().isEmpty(); }, 10);
    const QStringList found = wrong();
    EXPECT_TRUE(found.isEmpty()) << found.size()
                                 << " not where their frames are: " << found.join(", ").toStdString();
    expectMatchesFreshRead(mirror);
    // Windows destroyed while the mirror reads them: the replies are errors, and none stays listed.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        other.move(windows[i], 50, 50);
        client.destroy(windows[i]);
        if (i % 5 == 0)
            QCoreApplication::processEvents();
    }
    client.sync();
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, windows).empty(); }));
    expectMatchesFreshRead(mirror);
}

// --- with a window manager of the test's own, whose every step the test times ----------------

TEST(FramedMirror, FollowsAFrameMovedBeforeItIsKnownToHoldItsClient) {
    // The test frames each client itself and then moves the frame without a word to the client, as
    // a window manager placing a new frame may. The move can reach the mirror while it still walks
    // up from the client to find the frame, when the frame's event cannot yet be told to be the
    // client's: the mirror must still end with the client where the frame went.
    Client wm;
    const xcb_window_t check = wm.create(-10, -10, 1, 1, true);
    wm.setProperty(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 32, &check, 1);
    wm.setProperty(wm.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 32, &check, 1);
    wm.sync();
    X11WindowMirror mirror{[] { return ScreenSpace(primaryAtOrigin, 1.0); }};
    std::vector<xcb_window_t> clients;
    std::vector<QRect> expected;
    const std::uint32_t extents[] = {10, 10, 30, 10};
    for (int round = 0; round < 12; ++round) {
        const QRect placed(40 + 150 * round, 100, 140, 100);
        const xcb_window_t frame = wm.create(placed.x(), placed.y(), placed.width(), placed.height());
        const xcb_window_t client = wm.create(0, 0, 120, 60);
        xcb_reparent_window(wm.connection(), client, frame, 10, 30);
        wm.setProperty(client, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, extents, 4);
        wm.map(client);
        wm.map(frame);
        clients.push_back(client);
        expected.push_back(placed.translated(0, 300));
        for (const char* list : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
            wm.setProperty(wm.root(), list, XCB_ATOM_WINDOW, 32, clients.data(),
                           static_cast<std::uint32_t>(clients.size()));
        wm.sync();
        // The mirror reads the list, the client, then its parent, a turn of the event loop each;
        // the pauses let the server answer in between. The frame moves once the client has been
        // read, most likely before its frame is found. What is checked holds whatever the timing.
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            if (turn == 1) {
                wm.move(frame, expected.back().x(), expected.back().y());
                wm.sync();
            }
        }
    }
    auto wrong = [&] {
        QStringList found;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const auto e = entryOf(mirror, clients[i]);
            if (!e || boundsOf(*e) != expected[i])
                found << hex(clients[i]);
        }
        return found;
    };
    waitFor([&] { return wrong().isEmpty(); }, 5);
    const QStringList found = wrong();
    EXPECT_TRUE(found.isEmpty()) << found.size()
                                 << " not where their frames went: " << found.join(", ").toStdString();
    // The next test finds the root as a server without a window manager has it.
    for (const char* name : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_SUPPORTING_WM_CHECK"})
        xcb_delete_property(wm.connection(), wm.root(), wm.atom(name));
    wm.destroy(check);
    wm.sync();
}

// --- without a window manager ----------------------------------------------------------------

class UnmanagedMirror : public ::testing::Test {
protected:
    Client client;
    X11WindowMirror mirror{[] { return ScreenSpace(primaryAtOrigin, 1.0); }};
};

TEST_F(UnmanagedMirror, ListsMappedRootChildrenFrontToBack) {
    const xcb_window_t a = client.create(10, 10, 200, 100);
    const xcb_window_t b = client.create(50, 50, 200, 100);
    const xcb_window_t c = client.create(90, 90, 200, 100);
    const xcb_window_t popup = client.create(0, 0, 50, 50, true);
    const xcb_window_t withdrawn = client.create(0, 0, 50, 50);
    for (xcb_window_t w : {a, b, c, popup})
        client.map(w);
    const std::vector<xcb_window_t> all{a, b, c, popup, withdrawn};
    ASSERT_TRUE(waitFor([&] { return orderOf(mirror, all) == std::vector<xcb_window_t>{c, b, a}; }));
    EXPECT_TRUE(mirror.windowExists(withdrawn));

    client.raise(a);
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, all) == std::vector<xcb_window_t>{a, c, b}; }));
    client.move(b, 300, 400);
    EXPECT_TRUE(waitFor([&] { return boundsOf(*entryOf(mirror, b)) == QRect(300, 400, 200, 100); }));
    client.unmap(c);
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, all) == std::vector<xcb_window_t>{a, b}; }));
    client.map(c);
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, all) == std::vector<xcb_window_t>{a, c, b}; }));
    expectMatchesFreshRead(mirror);

    client.destroy(a);
    EXPECT_TRUE(waitFor([&] { return !mirror.windowExists(a); }));
    for (xcb_window_t w : {b, c, popup, withdrawn})
        client.destroy(w);
}

TEST_F(UnmanagedMirror, ReadsWhateverClientsWriteIntoTheirProperties) {
    Child sleeper("sleep", {"60"});
    const auto bogusPid = static_cast<std::uint32_t>(sleeper.pid());
    const QByteArray megabyte(1 << 20, 'x');
    struct Case {
        const char* what;
        std::function<void(xcb_window_t)> write;
        std::function<void(const WindowEntry&, const std::optional<QString>& title)> check;
    };
    const std::vector<Case> cases{
        {"pid past int32", [&](xcb_window_t w) { client.setCardinal(w, "_NET_WM_PID", 0xFFFFFFFF); },
         [](const WindowEntry& e, auto&) { EXPECT_EQ(e.value(WindowKey::ownerPID).toInt(), 0); }},
        {"pid as a string", [&](xcb_window_t w) { client.setString(w, "_NET_WM_PID", "STRING", "1234"); },
         [](const WindowEntry& e, auto&) { EXPECT_EQ(e.value(WindowKey::ownerPID).toInt(), 0); }},
        {"no class: process name",
         [&](xcb_window_t w) { client.setCardinal(w, "_NET_WM_PID", bogusPid); },
         [&](const WindowEntry& e, auto&) {
             EXPECT_EQ(e.value(WindowKey::ownerName).toString(), "sleep");
             EXPECT_EQ(e.value(WindowKey::ownerPID).toUInt(), bogusPid);
         }},
        {"class without its second half", [&](xcb_window_t w) { client.setString(w, "WM_CLASS", "STRING", "lonely"); },
         [](const WindowEntry& e, auto&) { EXPECT_EQ(e.value(WindowKey::ownerName).toString(), ""); }},
        {"half opacity", [&](xcb_window_t w) { client.setCardinal(w, "_NET_WM_WINDOW_OPACITY", 0x7FFFFFFF); },
         [](const WindowEntry& e, auto&) { EXPECT_NEAR(e.value(WindowKey::alpha).toDouble(), 0.5, 1e-6); }},
        {"opacity as bytes", [&](xcb_window_t w) { client.setString(w, "_NET_WM_WINDOW_OPACITY", "CARDINAL", "ab"); },
         [](const WindowEntry& e, auto&) { EXPECT_EQ(e.value(WindowKey::alpha).toDouble(), 1.0); }},
        {"dock", [&](xcb_window_t w) { client.setAtoms(w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"}); },
         [](const WindowEntry& e, auto&) { EXPECT_NE(e.value(WindowKey::layer).toInt(), 0); }},
        {"dialog", [&](xcb_window_t w) { client.setAtoms(w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"}); },
         [](const WindowEntry& e, auto&) { EXPECT_EQ(e.value(WindowKey::layer).toInt(), 0); }},
        {"kept above", [&](xcb_window_t w) { client.setAtoms(w, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE"}); },
         [](const WindowEntry& e, auto&) { EXPECT_NE(e.value(WindowKey::layer).toInt(), 0); }},
        {"UTF-8 name wins over the old one",
         [&](xcb_window_t w) {
             client.setString(w, "_NET_WM_NAME", "UTF8_STRING", "Grüße ✓");
             client.setString(w, "WM_NAME", "STRING", "old");
         },
         [](auto&, const std::optional<QString>& t) { EXPECT_EQ(t, QString("Grüße ✓")); }},
        {"Latin-1 name", [&](xcb_window_t w) { client.setString(w, "WM_NAME", "STRING", "caf\xe9"); },
         [](auto&, const std::optional<QString>& t) { EXPECT_EQ(t, QString("café")); }},
        {"invalid UTF-8", [&](xcb_window_t w) { client.setString(w, "_NET_WM_NAME", "UTF8_STRING", "\xff\xfe" "ab\xc3"); },
         [](auto&, const std::optional<QString>& t) {
             ASSERT_TRUE(t);
             EXPECT_TRUE(t->contains(QChar(0xFFFD)));
             EXPECT_TRUE(t->contains("ab"));
         }},
        {"NUL inside", [&](xcb_window_t w) { client.setString(w, "_NET_WM_NAME", "UTF8_STRING", QByteArray("abc\0def", 7)); },
         [](auto&, const std::optional<QString>& t) { EXPECT_EQ(t, QString("abc")); }},
        {"a megabyte title", [&](xcb_window_t w) { client.setString(w, "_NET_WM_NAME", "UTF8_STRING", megabyte); },
         [](auto&, const std::optional<QString>& t) {
             ASSERT_TRUE(t);
             EXPECT_GT(t->size(), 1000);
             EXPECT_LE(t->size(), 1 << 16);
         }},
        {"no name at all", [](xcb_window_t) {}, [](auto&, const std::optional<QString>& t) { EXPECT_FALSE(t); }},
    };
    std::vector<xcb_window_t> windows;
    for (const Case& c : cases) {
        const xcb_window_t w = client.create(100, 100, 120, 80);
        c.write(w);
        client.map(w);
        windows.push_back(w);
    }
    client.sync();

    ASSERT_TRUE(waitFor([&] { return orderOf(mirror, windows).size() == windows.size(); }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        cases[i].check(*entryOf(mirror, windows[i]), mirror.titleOf(windows[i]));
    }

    // Changed after the fact, the properties are read again.
    client.setString(windows.front(), "_NET_WM_NAME", "UTF8_STRING", "renamed");
    client.setCardinal(windows.front(), "_NET_WM_PID", bogusPid);
    EXPECT_TRUE(waitFor([&] {
        return mirror.titleOf(windows.front()) == QString("renamed") &&
               entryOf(mirror, windows.front())->value(WindowKey::ownerPID).toUInt() == bogusPid;
    }));
    expectMatchesFreshRead(mirror);
    for (xcb_window_t w : windows)
        client.destroy(w);
}

// Any client can write our process id or our class into its windows; only the windows our own
// connection made are ours. A window claiming to be ours is listed like any other, and never
// with our process id, so nothing downstream takes it for one of ours and hides its mask.
TEST_F(UnmanagedMirror, KnowsOurWindowsByIdNotByWhatOthersClaim) {
    const xcb_window_t byPid = client.create(10, 10, 200, 100);
    client.setCardinal(byPid, "_NET_WM_PID", static_cast<std::uint32_t>(::getpid()));
    client.setString(byPid, "_NET_WM_NAME", "UTF8_STRING", "claims our pid");
    const xcb_window_t byClass = client.create(40, 40, 200, 100);
    client.setString(byClass, "WM_CLASS", "STRING", QByteArray("velmora\0Velmora\0", 16));
    const xcb_window_t byBoth = client.create(70, 70, 200, 100);
    client.setCardinal(byBoth, "_NET_WM_PID", static_cast<std::uint32_t>(::getpid()));
    client.setString(byBoth, "WM_CLASS", "STRING", QByteArray("velmora\0Velmora\0", 16));
    for (xcb_window_t w : {byPid, byClass, byBoth})
        client.map(w);
    client.sync();

    // One of ours, made through Qt like every window Velmora shows (Qt gives it our pid).
    QWindow ours;
    ours.setGeometry(300, 300, 200, 100);
    ours.show();
    const auto oursId = static_cast<xcb_window_t>(ours.winId());

    const std::vector<xcb_window_t> claimants{byPid, byClass, byBoth};
    ASSERT_TRUE(waitFor([&] { return orderOf(mirror, claimants).size() == claimants.size() && mirror.windowExists(oursId); }));
    for (xcb_window_t w : claimants) {
        SCOPED_TRACE(hex(w).toStdString());
        const WindowEntry e = *entryOf(mirror, w);
        EXPECT_NE(e.value(WindowKey::ownerPID).toLongLong(), ::getpid());
        // The window list keeps it, as it keeps every window of another program.
        const auto info = Windows::info(e, ::getpid(), 1080);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->id, w);
        EXPECT_TRUE(mirror.frameOf(w).has_value());
    }
    EXPECT_EQ(mirror.titleOf(byPid), QString("claims our pid"));
    EXPECT_TRUE(mirror.windowsOf(static_cast<std::int32_t>(::getpid())).empty());

    ASSERT_TRUE(waitFor([&] { return ours.isExposed(); }));
    mirror.update();
    EXPECT_FALSE(listed(mirror, oursId));
    EXPECT_FALSE(mirror.frameOf(oursId).has_value());
    for (xcb_window_t w : claimants)
        client.destroy(w);
}

TEST_F(UnmanagedMirror, SurvivesWindowsVanishingBetweenEventAndReply) {
    const xcb_window_t survivor = client.create(5, 5, 300, 200);
    client.map(survivor);
    for (int i = 0; i < 300; ++i) {
        const xcb_window_t w = client.create(i, i, 50, 50);
        client.setString(w, "_NET_WM_NAME", "UTF8_STRING", "short-lived");
        client.map(w);
        client.raise(w);
        if (i % 3 == 0)
            client.sync();
        if (i % 7 == 0)
            mirror.update(); // the mirror reads while windows are still coming and going
        client.setCardinal(w, "_NET_WM_PID", 42);
        client.destroy(w);
    }
    client.sync();
    EXPECT_TRUE(waitFor([&] { return listed(mirror, survivor); }));
    expectMatchesFreshRead(mirror);
    client.destroy(survivor);
}

TEST_F(UnmanagedMirror, KeepsUpWithAThousandWindows) {
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 1000; ++i) {
        const xcb_window_t w = client.create(i % 1800, (i * 7) % 1000, 60, 40);
        client.setString(w, "_NET_WM_NAME", "UTF8_STRING", QByteArray::number(i));
        client.map(w);
        windows.push_back(w);
    }
    client.sync();
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, windows).size() == windows.size(); }, 20));
    EXPECT_EQ(orderOf(mirror, windows).front(), windows.back());
    expectMatchesFreshRead(mirror);
    for (xcb_window_t w : windows)
        client.destroy(w);
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, windows).empty(); }, 20));
}

TEST_F(UnmanagedMirror, NeverHoldsTheEventLoopWaitingForTheServer) {
    bool heard = false;
    mirror.watchChanges([&] { heard = true; });
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 50; ++i) {
        windows.push_back(client.create(10 * i, 5 * i, 60, 40));
        client.map(windows.back());
    }
    client.sync();
    // Another client holds the server, as one busy with a thousand windows holds every reply: the
    // mirror has the news in its events, and must tell them without a reply from the server.
    Client holder;
    xcb_grab_server(holder.connection());
    holder.sync();
    std::atomic<bool> told = false;
    bool toldWhileHeld = false;
    std::thread release([&] {
        // A mirror that waits for a reply is let go after a while: the test fails, never hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!told && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        toldWhileHeld = told;
        xcb_ungrab_server(holder.connection());
        xcb_flush(holder.connection());
    });
    waitFor([&] { return heard; }, 10);
    told = true;
    release.join();
    EXPECT_TRUE(toldWhileHeld);
    // Once the server answers, the windows are read as ever.
    EXPECT_TRUE(waitFor([&] { return orderOf(mirror, windows).size() == windows.size(); }));
    expectMatchesFreshRead(mirror);
}

TEST_F(UnmanagedMirror, NoReplyUndoesANewerEvent) {
    // The mirror takes a read's replies in a later turn than it sends the requests. Another client
    // that resizes or hides a window in between sends events newer than those replies: the
    // mirror must end with what the events told, not with what the replies found before them.
    Client other;
    std::vector<xcb_window_t> resized;
    std::vector<xcb_window_t> hidden;
    for (int round = 0; round < 20; ++round) {
        std::vector<xcb_window_t> fresh;
        for (int i = 0; i < 10; ++i) {
            fresh.push_back(client.create(60 * i, 30 * round, 50, 50));
            client.map(fresh.back());
        }
        client.sync();
        // The mirror hears of the new windows and asks for them; the pause lets the server answer
        // before the changes below, which makes the overtaking likely. What is checked holds
        // whatever the timing.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            if (i % 4 == 3) {
                xcb_unmap_window(other.connection(), fresh[i]);
                hidden.push_back(fresh[i]);
            } else {
                const std::uint32_t size[] = {80, 60};
                xcb_configure_window(other.connection(), fresh[i],
                                     XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                resized.push_back(fresh[i]);
            }
        }
        other.sync();
    }
    auto wrong = [&] {
        QStringList found;
        for (xcb_window_t w : resized) {
            const auto e = entryOf(mirror, w);
            if (!e || boundsOf(*e).size() != QSize(80, 60))
                found << hex(w) +
                             (e ? QStringLiteral(" listed at its first size") : QStringLiteral(" missing"));
        }
        for (xcb_window_t w : orderOf(mirror, hidden))
            found << hex(w) + QStringLiteral(" listed while hidden");
        return found;
    };
    waitFor([&] { return wrong().isEmpty(); }, 5);
    const QStringList found = wrong();
    EXPECT_TRUE(found.isEmpty()) << found.size()
                                 << " wrong, first: " << found.mid(0, 5).join(", ").toStdString();
    expectMatchesFreshRead(mirror);
    for (xcb_window_t w : resized)
        client.destroy(w);
    for (xcb_window_t w : hidden)
        client.destroy(w);
}

TEST_F(UnmanagedMirror, FollowsAWindowManagerComingAndGoing) {
    XTerm xterm;
    ASSERT_TRUE(waitFor([&] { return listed(mirror, xterm.window()); }));
    const QRect bare = boundsOf(*entryOf(mirror, xterm.window()));
    EXPECT_EQ(bare, *test::outerFrame(xterm.window()));
    {
        WindowManager wm;
        // Now framed: the listed frame grows by the decorations.
        EXPECT_TRUE(waitFor([&] {
            const auto e = entryOf(mirror, xterm.window());
            return e && boundsOf(*e) == *test::outerFrame(xterm.window()) && boundsOf(*e).height() > bare.height();
        }));
    }
    EXPECT_TRUE(waitFor([&] {
        const auto e = entryOf(mirror, xterm.window());
        return e && boundsOf(*e) == *test::outerFrame(xterm.window()) && boundsOf(*e).size() == bare.size();
    }));
    expectMatchesFreshRead(mirror);
}

} // namespace
} // namespace velmora::x11
