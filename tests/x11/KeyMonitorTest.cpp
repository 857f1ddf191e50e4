/*
 * Drives the key monitor with presses sent through xdotool and checks which side receives them.
 * The fixture gives a window the input focus; monitored presses are collected in a vector, and the
 * window counts those that get through to it. Comparing the two shows whether a press was
 * swallowed or delivered. The last test needs no window and converts hand-built Qt key events
 * directly.
 */
#include "platform/x11/keyboard/X11KeyMonitor.h"
#include "XSession.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

using namespace velmora;
using namespace velmora::x11;
using namespace velmora::x11::testing;

namespace {

// One of our windows, counting the key presses that reach it.
class KeyWindow : public QWindow {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        event->accept();
    }
};

// The monitor is constructed from the keyboard, so the keyboard is declared first and destroyed
// after it.
class KeyMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setGeometry(100, 100, 200, 120);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
        window.requestActivate();
        // xdotool types into whichever window has the focus. Without this wait the first keys
        // could go elsewhere and the tests would time out.
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &window; }));
    }
    // Caps Lock is state of the X server, not of this process, and would carry over into later
    // tests. TearDown also runs after a failed assertion, so the lock is released in that case
    // too.
    void TearDown() override { setLock(other, QStringLiteral("Caps_Lock"), XCB_MOD_MASK_LOCK, false); }

    X11Keyboard keyboard;
    X11KeyMonitor monitor{keyboard};
    KeyWindow window;
    OtherClient other;
    std::vector<KeyEvent> seen;
};

TEST_F(KeyMonitorTest, ConvertsAndSwallowsEveryPressUntilRemoved) {
    setLock(other, QStringLiteral("Caps_Lock"), XCB_MOD_MASK_LOCK, true);  // changes no characters
    const auto token = monitor.addMonitor([&](const KeyEvent& e) { seen.push_back(e); });

    struct Case {
        const char* keys;
        std::uint16_t code;
        std::uint64_t flags;
        std::optional<QString> characters;
    };
    const Case cases[] = {
        {"ctrl+alt+b", 11, kControlFlag | kOptionFlag, QStringLiteral("b")},
        {"super+shift+1", 18, kCommandFlag | kShiftFlag, QStringLiteral("1")},
        {"KP_End", 83, 0, QStringLiteral("1")},
        {"ctrl+Return", 36, kControlFlag, std::nullopt},
        {"shift+F5", 96, kShiftFlag, std::nullopt},
        {"Escape", 53, 0, std::nullopt},
    };
    for (const Case& c : cases)
        xdotool({QStringLiteral("key"), QString::fromLatin1(c.keys)});
    // The modifier keys themselves are pressed too but are no keys of a shortcut: one event per case.
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= std::size(cases); }));
    // The extra key marks the end of the sequence. Events arrive in order, so once x is seen,
    // everything sent before it has been seen as well. Six cases plus x make exactly seven; an
    // event for a lone modifier would raise the count.
    xdotool({QStringLiteral("key"), QStringLiteral("x")});
    ASSERT_TRUE(waitUntil([&] { return seen.size() > std::size(cases); }));
    ASSERT_EQ(seen.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].keys);
        EXPECT_EQ(seen[i].keyCode, cases[i].code);
        EXPECT_EQ(seen[i].modifierFlags, cases[i].flags);
        EXPECT_EQ(seen[i].charactersIgnoringModifiers, cases[i].characters);
    }
    // The window had the focus throughout, so zero presses means that the monitor consumed them.
    EXPECT_EQ(window.presses, 0) << "a monitored press reached the window";

    monitor.removeMonitor(token);
    // The same key as before now has to reach the window, and the number of recorded events must
    // stay at seven.
    xdotool({QStringLiteral("key"), QStringLiteral("x")});
    ASSERT_TRUE(waitUntil([&] { return window.presses == 1; }));
    EXPECT_EQ(seen.size(), std::size(cases) + 1);
}

TEST_F(KeyMonitorTest, HandlerMayRemoveItsOwnMonitor) {
    // Declared before the handler because the lambda captures it by reference. The handler reads
    // it when a key arrives, by which time addMonitor has returned and filled it in.
    KeyMonitor::Token token = 0;
    token = monitor.addMonitor([&](const KeyEvent& e) {
        seen.push_back(e);
        monitor.removeMonitor(token);
    });
    xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("b")});
    // The first key, a, goes to the handler, which removes itself. The second, b, then finds no
    // monitor and becomes the window's single press.
    ASSERT_TRUE(waitUntil([&] { return window.presses == 1; }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].keyCode, 0);
}

// These events carry no native key codes, so the conversion has just the Qt key and modifiers to
// work from. The keypad modifier picks between two keys that type the same digit: Key_1 with it is
// 83, while the digit row's 1 is code 18. It adds no flag of its own.
TEST(QtKeyEvent, WithoutXDataFromTheQtKey) {
    struct Case {
        QKeyEvent event;
        std::uint16_t code;
        std::uint64_t flags;
    };
    const Case cases[] = {
        {QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier), 53, 0},
        {QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::MetaModifier | Qt::ShiftModifier), 6, kCommandFlag | kShiftFlag},
        {QKeyEvent(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier), 83, 0},
        {QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier), 11, kControlFlag | kOptionFlag},
    };
    for (const Case& c : cases) {
        const auto e = qtKeyEvent(c.event);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->keyCode, c.code);
        EXPECT_EQ(e->modifierFlags, c.flags);
    }
    // A modifier pressed alone gives no event, even though Qt reports it as a key press.
    EXPECT_FALSE(qtKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier)));
}

} // namespace
