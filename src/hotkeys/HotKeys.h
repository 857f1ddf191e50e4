#pragma once

#include "hotkeys/Shortcut.h"
#include "platform/HotKeyService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace velmora {

// Hot-key ids: 1-4 are the commands (their raw values).
inline constexpr std::uint32_t kUndoHotKeyID = 10;
inline constexpr std::uint32_t kRedoHotKeyID = 11;
inline constexpr std::uint32_t kEscapeHotKeyID = 12;
// The signature every hot key of ours is registered with: 'VlMr'.
inline constexpr std::uint32_t kHotKeySignature = ('V' << 24) | ('l' << 16) | ('M' << 8) | 'r';

// The registry of our system-wide hot keys: which shortcut each id holds and what a press runs.
// After every operation `refs`, `current` and `actions` hold the same ids.
class HotKeys {
public:
    using Action = std::function<void()>;

    explicit HotKeys(HotKeyService& service);
    ~HotKeys();
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Make `shortcut` a hot key under `id` that runs `action`; true when the id now holds it.
    bool registerKey(std::uint32_t id, const Shortcut& shortcut, Action action);
    // Drop the registration and the action of `id`, if any.
    void unregister(std::uint32_t id);
    // Drop every registration and remove the handler; presses are no longer delivered.
    void unregisterAll();
    // Run the action of the record's id, if there is one.
    void dispatch(const HotKeyID& record);
    // Called by the system for each press.
    static int handler(const HotKeyEvent* event, void* userData);

    const std::map<std::uint32_t, HotKeyService::Ref>& refs() const { return refs_; }
    const std::map<std::uint32_t, Shortcut>& current() const { return current_; }
    const std::map<std::uint32_t, Action>& actions() const { return actions_; }
    std::optional<HotKeyService::Ref> handlerRef() const { return handler_; }

private:
    HotKeyService& service_;
    std::map<std::uint32_t, HotKeyService::Ref> refs_;
    std::map<std::uint32_t, Shortcut> current_;
    std::map<std::uint32_t, Action> actions_;
    std::optional<HotKeyService::Ref> handler_;
};

} // namespace velmora
