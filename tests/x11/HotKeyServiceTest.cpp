/*
 * Sends real key strokes to the X server with xdotool and checks which hot key ids come back
 * through the service's handler, and in what order. A second X connection plays the part of
 * another program: it sets the lock keys and tries to grab the same keys. The server refuses a
 * grab that another client holds, so whether that attempt succeeds shows which combinations the
 * service has taken or given back.
 */
#include "platform/x11/keyboard/X11HotKeyService.h"
#include "XSession.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <memory>

using namespace velmora;
using namespace velmora::x11;
using namespace velmora::x11::testing;

namespace {

constexpr std::uint32_t kCmd = 0x100;
constexpr std::uint32_t kSignature = 0x566c4d72;
// The service is asked for this key as 18; the keycode after it, kKey1 + 1, is the 2 key, asked
// for as 19.
constexpr xcb_keycode_t kKey1 = 10;  // the 1 key
constexpr std::uint16_t kMod4 = XCB_MOD_MASK_4;

struct Presses {
    std::vector<std::uint32_t> ids;
};

// A press that carries no id is stored as 0, which no test registers, so it shows up as a mismatch
// instead of being lost.
int recordPress(const HotKeyEvent* event, void* userData) {
    static_cast<Presses*>(userData)->ids.push_back(event && event->hotKeyID ? event->hotKeyID->id : 0);
    return kNoErr;
}

class HotKeyServiceTest : public ::testing::Test {
protected:
    void SetUp() override { service->installHandler(&recordPress, &presses); }
    void TearDown() override {
        // Lock state belongs to the server, not to a connection, so a lock left on here would
        // still be on in the next test.
        setLock(other, QStringLiteral("Num_Lock"), numLock(), false);
        setLock(other, QStringLiteral("Caps_Lock"), XCB_MOD_MASK_LOCK, false);
        other.ungrabAll();
    }
    // X does not fix which modifier NumLock sits on. It is asked for each time because one test
    // moves it while running.
    std::uint16_t numLock() const { return keyboard.modifiers().numLock; }
    // A grab matches the modifier state exactly, so each lock key doubles the combinations needed.
    // With Super (0x40) and NumLock on Mod2 (0x10) they are 0x40, 0x42, 0x50 and 0x52.
    std::vector<std::uint16_t> allLockVariants(std::uint16_t mods) const {
        return {mods, std::uint16_t(mods | XCB_MOD_MASK_LOCK), std::uint16_t(mods | numLock()),
                std::uint16_t(mods | numLock() | XCB_MOD_MASK_LOCK)};
    }
    // Presses `keys` and waits until the handler has seen `count` presses in all.
    bool pressAndWait(const char* keys, std::size_t count) {
        xdotool({QStringLiteral("key"), QString::fromLatin1(keys)});
        return waitUntil([&] { return presses.ids.size() >= count; });
    }

    // Declared before the service, which is constructed from it.
    X11Keyboard keyboard;
    std::unique_ptr<X11HotKeyService> service = std::make_unique<X11HotKeyService>(keyboard);
    Presses presses;
    OtherClient other;
};

TEST_F(HotKeyServiceTest, FiresWhateverLockKeysAreOn) {
    // With no NumLock bit the NumLock variants would equal the plain ones, and half of the rounds
    // below would prove nothing.
    ASSERT_NE(numLock(), 0) << "the server's modifier map has NumLock";
    ASSERT_TRUE(service->registerHotKey(18, kCmd, {kSignature, 1}));

    struct Locks { bool num, caps; };
    std::size_t expected = 0;
    for (Locks locks : {Locks{false, false}, Locks{true, false}, Locks{false, true}, Locks{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "NumLock " << locks.num << ", CapsLock " << locks.caps);
        setLock(other, QStringLiteral("Num_Lock"), numLock(), locks.num);
        setLock(other, QStringLiteral("Caps_Lock"), XCB_MOD_MASK_LOCK, locks.caps);
        ASSERT_TRUE(pressAndWait("super+1", ++expected));
        EXPECT_EQ(presses.ids.back(), 1u);
    }
    // Without Super, or with another modifier besides, it is another combination.
    ASSERT_TRUE(service->registerHotKey(19, kCmd, {kSignature, 2}));
    // Neither stroke may fire. No wait is needed: if one did, its id would stand in the list ahead
    // of the 2 from the next press.
    xdotool({QStringLiteral("key"), QStringLiteral("1"), QStringLiteral("super+shift+1")});
    ASSERT_TRUE(pressAndWait("super+2", expected + 1));
    EXPECT_EQ(presses.ids, (std::vector<std::uint32_t>{1, 1, 1, 1, 2}));
}

// Counts the presses of one key that reach the program, before the service sees them.
class PressCounter : public QAbstractNativeEventFilter {
public:
    explicit PressCounter(xcb_keycode_t key) : key_(key) { qGuiApp->installNativeEventFilter(this); }
    ~PressCounter() override { qGuiApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        // The top bit of the type only marks events sent by another client, so it is masked off
        // before comparing.
        const auto* e = static_cast<const xcb_key_press_event_t*>(message);
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS && e->detail == key_)
            ++count;
        // False passes the event on, so the service still gets each press that is counted here.
        return false;
    }
    int count = 0;

private:
    xcb_keycode_t key_;
};

TEST_F(HotKeyServiceTest, HeldKeyFiresOncePerStroke) {
    // Declared before the first assertion, so the server's default repeat rate comes back even
    // when the test stops early.
    struct Restore {
        ~Restore() { run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate")}); }
    } restore;
    // Repeats start after 100 ms and then come 50 times a second, so four presses arrive quickly.
    ASSERT_EQ(run(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"), QStringLiteral("100"),
                                           QStringLiteral("50")}),
              0);
    ASSERT_TRUE(service->registerHotKey(18, kCmd, {kSignature, 1}));
    PressCounter counter(kKey1);
    xdotool({QStringLiteral("keydown"), QStringLiteral("super+1")});
    const bool repeated = waitUntil([&] { return counter.count >= 4; });
    // Released before the result is checked, or a failure would leave the key held down on the
    // server.
    xdotool({QStringLiteral("keyup"), QStringLiteral("super+1")});
    ASSERT_TRUE(repeated) << "the server did not repeat the held key";
    ASSERT_TRUE(pressAndWait("super+1", 2));
    // One for the long stroke and one for the short one. Had repeats counted, the four or more
    // presses seen above would have made it larger.
    EXPECT_EQ(presses.ids.size(), 2u);
}

TEST_F(HotKeyServiceTest, CombinationHeldByAnotherClientIsRefusedWithoutHalfGrab) {
    // The other client holds the first lock variant we would take, or only the last one (by then we
    // have taken three, which must be given back).
    for (std::uint16_t held : {kMod4, std::uint16_t(kMod4 | numLock() | XCB_MOD_MASK_LOCK)}) {
        SCOPED_TRACE(held);
        ASSERT_TRUE(other.grab(kKey1, {held}));
        EXPECT_FALSE(service->registerHotKey(18, kCmd, {kSignature, 1}));
        other.ungrabAll();
        // The other client can take all four variants only if the refused registration kept none
        // of them.
        EXPECT_TRUE(other.grab(kKey1, allLockVariants(kMod4))) << "a variant of ours is left grabbed";
        other.ungrabAll();
    }
    // Once the other program lets go, the combination can be had.
    EXPECT_TRUE(service->registerHotKey(18, kCmd, {kSignature, 1}));
}

TEST_F(HotKeyServiceTest, SecondRegistrationOfOurOwnCombinationIsRefused) {
    ASSERT_TRUE(service->registerHotKey(6, kCmd, {kSignature, 10}));
    // X lets one client grab the same combination twice, so this refusal has to come from the
    // service itself.
    EXPECT_FALSE(service->registerHotKey(6, kCmd, {kSignature, 11}));
    // The added bit stands for Shift, which makes this another combination; id 11 is still free
    // because its first registration failed.
    EXPECT_TRUE(service->registerHotKey(6, kCmd | 0x200, {kSignature, 11}));
    ASSERT_TRUE(pressAndWait("super+z", 1));
    ASSERT_TRUE(pressAndWait("super+shift+z", 2));
    EXPECT_EQ(presses.ids, (std::vector<std::uint32_t>{10, 11}));
}

TEST_F(HotKeyServiceTest, UnregisterAndDestructionGiveEveryVariantBack) {
    const auto ref = service->registerHotKey(18, kCmd, {kSignature, 1});
    ASSERT_TRUE(ref);
    ASSERT_TRUE(service->registerHotKey(19, kCmd, {kSignature, 2}));
    service->unregisterHotKey(*ref);
    // Presses in order: if the released key still reached us, it would come before the second.
    xdotool({QStringLiteral("key"), QStringLiteral("super+1")});
    ASSERT_TRUE(pressAndWait("super+2", 1));
    EXPECT_EQ(presses.ids, std::vector<std::uint32_t>{2});
    EXPECT_TRUE(other.grab(kKey1, allLockVariants(kMod4)));

    // The 2 key is still registered here, so only the destructor can release it.
    service.reset();
    EXPECT_TRUE(other.grab(kKey1 + 1, allLockVariants(kMod4))) << "destruction left the 2 key grabbed";
}

TEST_F(HotKeyServiceTest, KeysWithoutAPhysicalPlaceAreRefused) {
    EXPECT_FALSE(service->registerHotKey(0xbeef, kCmd, {kSignature, 1}));
    // 0x10012 is 0x10000 + 18; cut down to 16 bits it would pass for the 1 key.
    EXPECT_FALSE(service->registerHotKey(0x10012, kCmd, {kSignature, 1}));  // 18 in the low bits
    EXPECT_FALSE(service->registerHotKey(0x3b, kCmd, {kSignature, 1}));     // Control alone
}

TEST_F(HotKeyServiceTest, ModifierMapChangeTakesTheKeysAgain) {
    // NumLock moves from Mod2 to Mod3: the NumLock variants must follow it.
    struct Restore {
        OtherClient& x;
        ~Restore() {
            // The lock must be turned off while NumLock is still on Mod3; after the map is put
            // back, that modifier no longer belongs to it.
            setLock(x, QStringLiteral("Num_Lock"), XCB_MOD_MASK_3, false);
            run(QStringLiteral("xmodmap"), {QStringLiteral("-e"), QStringLiteral("clear mod3"), QStringLiteral("-e"),
                                            QStringLiteral("add mod2 = Num_Lock")});
        }
    } restore{other};
    ASSERT_TRUE(service->registerHotKey(18, kCmd, {kSignature, 1}));
    ASSERT_EQ(run(QStringLiteral("xmodmap"), {QStringLiteral("-e"), QStringLiteral("clear mod2"), QStringLiteral("-e"),
                                              QStringLiteral("add mod3 = Num_Lock")}),
              0);
    // The new map reaches us as an event, so the keyboard has to take it in before the strokes
    // mean anything.
    ASSERT_TRUE(waitUntil([&] { return numLock() == XCB_MOD_MASK_3; }));
    setLock(other, QStringLiteral("Num_Lock"), XCB_MOD_MASK_3, true);
    ASSERT_TRUE(pressAndWait("super+1", 1));
    // A refusal is the wanted result: it shows that the service now holds the variant with Mod3.
    EXPECT_FALSE(other.grab(kKey1, {std::uint16_t(kMod4 | XCB_MOD_MASK_3)}));
    EXPECT_TRUE(other.grab(kKey1, {std::uint16_t(kMod4 | XCB_MOD_MASK_2)})) << "the old NumLock variant is still held";
}

} // namespace
