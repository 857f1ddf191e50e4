/*
 * Keeps three maps keyed by hot-key id in step with the system's registrations and routes presses
 * to the stored actions. The constructor installs one static handler with `this` as user data; a
 * press comes in there and goes through dispatch to the action of its id. The object must
 * therefore stay at one address until unregisterAll has removed the handler.
 */
#include "hotkeys/HotKeys.h"

#include <vector>

namespace velmora {

HotKeys::HotKeys(HotKeyService& service) : service_(service) {
    handler_ = service_.installHandler(&HotKeys::handler, this);
}

HotKeys::~HotKeys() {
    // A registry that goes away must not leave the system calling into freed memory.
    unregisterAll();
}

bool HotKeys::registerKey(std::uint32_t id, const Shortcut& shortcut, Action action) {
    // An id that already holds this shortcut gets just the new action, without a call to the
    // service. It is a copy because unregister below erases it and it is stored again.
    actions_[id] = action;
    if (auto it = current_.find(id); it != current_.end() && it->second == shortcut)
        return true;

    unregister(id);
    actions_[id] = std::move(action);
    if (auto ref = service_.registerHotKey(shortcut.keyCode, shortcut.modifiers, {kHotKeySignature, id})) {
        refs_[id] = *ref;
        current_[id] = shortcut;
        return true;
    }
    // The id's former shortcut is already gone here, so a refusal leaves the id with nothing;
    // callers restore it themselves.
    actions_.erase(id);
    return false;
}

void HotKeys::unregister(std::uint32_t id) {
    if (auto it = refs_.find(id); it != refs_.end())
        service_.unregisterHotKey(it->second);
    refs_.erase(id);
    current_.erase(id);
    actions_.erase(id);
}

void HotKeys::unregisterAll() {
    // The ids are copied first because unregister erases from `refs_`, which would invalidate the
    // loop's iterator.
    std::vector<std::uint32_t> ids;
    for (const auto& [id, ref] : refs_)
        ids.push_back(id);
    for (std::uint32_t id : ids)
        unregister(id);
    if (handler_) {
        service_.removeHandler(*handler_);
        handler_.reset();
    }
}

void HotKeys::dispatch(const HotKeyID& record) {
    auto it = actions_.find(record.id);
    if (it == actions_.end())
        return;
    // Copy first: the action may re-register its own id and replace the stored function.
    Action action = it->second;
    if (action)
        action();
}

int HotKeys::handler(const HotKeyEvent* event, void* userData) {
    if (!event || !userData)
        return kEventNotHandledErr;
    const HotKeyID record = event->hotKeyID.value_or(HotKeyID{0, 0});
    static_cast<HotKeys*>(userData)->dispatch(record);
    return kNoErr;
}

} // namespace velmora
