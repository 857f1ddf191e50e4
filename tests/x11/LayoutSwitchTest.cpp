/*
 * Switches the X server between the German and US layouts and checks that key codes keep naming
 * physical positions. Each test starts on the German layout, and the fixture counts mapping
 * notifications so that a test goes on only after the keyboard has noticed a switch. One test
 * follows registered hot keys across further switches, the other looks at a recorded key press.
 * Both send keys by the character they type, which is what makes the swapped positions visible.
 */
#include "platform/x11/keyboard/X11HotKeyService.h"
#include "platform/x11/keyboard/X11KeyMonitor.h"
#include "XSession.h"

#include <QGuiApplication>
#include <QWindow>

using namespace velmora;
using namespace velmora::x11;
using namespace velmora::x11::testing;

namespace {

// userData is the vector given to installHandler, so it has to outlive the presses being
// delivered.
int recordPress(const HotKeyEvent* event, void* userData) {
    static_cast<std::vector<std::uint32_t>*>(userData)->push_back(event->hotKeyID->id);
    return kNoErr;
}

// A German layout swaps Y and Z: shortcuts and recorded keys stay on the physical keys.
class LayoutSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Connected before the layout changes, otherwise the notification could be missed and the
        // wait would time out.
        connect();
        ASSERT_EQ(run(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);
        ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    }
    // The layout belongs to the X server and outlasts this process. Other tests expect the US one.
    void TearDown() override { run(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); }
    void connect() {
        QObject::connect(&keyboard, &X11Keyboard::mappingChanged, [this] { ++changes; });
    }

    X11Keyboard keyboard;
    int changes = 0;
};

TEST_F(LayoutSwitchTest, HotKeysStayOnTheirPhysicalKeys) {
    X11HotKeyService service(keyboard);
    std::vector<std::uint32_t> ids;
    service.installHandler(&recordPress, &ids);
    // Registered after the switch and before it: both must sit on the US positions.
    ASSERT_TRUE(service.registerHotKey(6, 0x100, {0, 6}));  // the key US keyboards label Z
    ASSERT_EQ(run(QStringLiteral("setxkbmap"), {QStringLiteral("us")}), 0);
    ASSERT_TRUE(waitUntil([&] { return changes > 1; }));
    ASSERT_TRUE(service.registerHotKey(16, 0x100, {0, 16}));  // the key US keyboards label Y
    // Counting from a snapshot makes the wait depend on this switch alone, however many
    // notifications came earlier.
    const int before = changes;
    ASSERT_EQ(run(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);
    ASSERT_TRUE(waitUntil([&] { return changes > before; }));

    // On the German layout the character y is typed by the key at code 6 and z by the one at code
    // 16. Pressing y then z must therefore report 6, then 16.
    xdotool({QStringLiteral("key"), QStringLiteral("super+y"), QStringLiteral("super+z")});
    ASSERT_TRUE(waitUntil([&] { return ids.size() >= 2; }));
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{6, 16}));
}

TEST_F(LayoutSwitchTest, RecordedKeysKeepTheirCodeAndTypeTheLayoutsCharacter) {
    X11KeyMonitor monitor(keyboard);
    QWindow window;
    window.setGeometry(100, 100, 200, 120);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
    window.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &window; }));

    std::vector<KeyEvent> seen;
    monitor.addMonitor([&](const KeyEvent& e) { seen.push_back(e); });
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+y")});
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].keyCode, 6);
    EXPECT_EQ(seen[0].modifierFlags, kControlFlag | kOptionFlag);
    // The code stays 6, the position US keyboards label Z, while the character is the y that the
    // German layout types there.
    EXPECT_EQ(seen[0].charactersIgnoringModifiers, QStringLiteral("y"));
}

} // namespace
