#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

// The id record a hot key is registered with and reported by.
struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
    friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
};

// What the system hands the handler for one press. The id may be unreadable.
struct HotKeyEvent {
    std::optional<HotKeyID> hotKeyID;
};

inline constexpr int kNoErr = 0;
inline constexpr int kEventNotHandledErr = -9874;

// System-wide hot keys: key combinations that reach us while any application has the keyboard.
class HotKeyService {
public:
    HotKeyService() = default;
    HotKeyService(const HotKeyService&) = delete;
    HotKeyService& operator=(const HotKeyService&) = delete;
    virtual ~HotKeyService() = default;

    using Ref = std::uint64_t;
    // The handler gets the event (or none) and its user data (or none); it returns kNoErr or
    // kEventNotHandledErr.
    using Handler = int (*)(const HotKeyEvent* event, void* userData);

    // Install the handler called on the main thread for each press of one of our hot keys.
    virtual std::optional<Ref> installHandler(Handler handler, void* userData) = 0;
    // Remove an installed handler.
    virtual void removeHandler(Ref handler) = 0;
    // Take key code + modifier mask (0x100 cmd, 0x200 shift, 0x800 option, 0x1000 control) system-wide
    // under `id`; none when the system refuses the combination.
    virtual std::optional<Ref> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                              HotKeyID id) = 0;
    // Give a registered combination back to the system.
    virtual void unregisterHotKey(Ref ref) = 0;
    // Who to tell, with the reason, when the system turns down combinations it had accepted (a desktop
    // that binds them after the fact); a service that answers at once has nothing to tell.
    virtual void onLateRefusal(std::function<void(const QString& reason)> report) { (void)report; }
};

} // namespace velmora
