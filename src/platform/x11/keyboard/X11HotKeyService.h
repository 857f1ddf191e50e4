#pragma once

#include "platform/HotKeyService.h"
#include "platform/x11/keyboard/X11Keyboard.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <map>
#include <set>
#include <vector>

namespace velmora::x11 {

// Hot keys as passive key grabs on the root window. A combination is grabbed once for every state of the
// lock keys (none, CapsLock, NumLock, both) so it fires whatever locks are on; if the server refuses any
// of them (another client holds it), the combination is refused and nothing of it stays grabbed.
// Presses arrive through Qt's native event filter on the main thread.
class X11HotKeyService final : public QObject, public HotKeyService, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // `keyboard` must outlive the service.
    explicit X11HotKeyService(X11Keyboard& keyboard, QObject* parent = nullptr);
    // Gives every grab back to the server.
    ~X11HotKeyService() override;

    std::optional<Ref> installHandler(Handler handler, void* userData) override;
    void removeHandler(Ref handler) override;
    std::optional<Ref> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) override;
    void unregisterHotKey(Ref ref) override;

private:
    struct Registration {
        HotKeyID id;
        std::uint32_t modifiers;     // the hot-key modifier mask as registered
        xcb_keycode_t keycode;
        std::uint16_t xModifiers;    // without lock bits
        std::vector<std::uint16_t> held;  // the full modifier sets grabbed on the server
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // The modifier sets to grab for one combination: with and without each lock key.
    std::vector<std::uint16_t> variants(std::uint16_t xModifiers) const;
    // Grab every variant; on any refusal release those taken and return none.
    std::optional<std::vector<std::uint16_t>> grab(xcb_keycode_t keycode, const std::vector<std::uint16_t>& sets);
    void ungrab(xcb_keycode_t keycode, const std::vector<std::uint16_t>& sets);
    // The keyboard mapping changed: take the combinations again with the new modifier bits.
    void regrab();
    void dispatch(const HotKeyID& id);

    X11Keyboard& keyboard_;
    std::map<Ref, Registration> registrations_;
    Ref nextRef_ = 1;
    Handler handler_ = nullptr;
    void* userData_ = nullptr;
    std::optional<Ref> handlerRef_;
    // Keys of ours held down: the repeats of a held key fire nothing.
    std::set<xcb_keycode_t> down_;
    std::map<xcb_keycode_t, xcb_timestamp_t> releasedAt_;
};

} // namespace velmora::x11
