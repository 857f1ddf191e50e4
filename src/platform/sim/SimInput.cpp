/*
 * Simulates pointer motion, typed keys and system-wide hot keys, calling the program's callbacks
 * directly on the caller's thread. Typed keys go to the monitors or else to the key panel, whereas
 * hot keys pass through a table of registrations to a single installed handler. Callbacks may
 * change the watch or the monitors that invoked them, so these are detached or copied before the
 * call.
 */
#include "platform/sim/SimInput.h"

#include "platform/sim/SimPanels.h"

namespace velmora::sim {

// Stores the new point before announcing, so the callback reads the new location. Assigning an
// equal point announces nothing and leaves the watch in place.
SimPointer::Position& SimPointer::Position::operator=(Point p) {
    const bool changed = !(p == value_);
    value_ = p;
    // The watch is one-shot, and its callback may watch again.
    if (changed && owner_.watch_) {
        auto announce = std::move(owner_.watch_);
        // A moved-from function has an unspecified state, so it is cleared explicitly; this must
        // precede the call, or a watch set by the callback would be lost.
        owner_.watch_ = nullptr;
        announce();
    }
    return *this;
}

KeyMonitor::Token SimKeyMonitor::addMonitor(std::function<void(const KeyEvent&)> handler) {
    const Token token = next_++;
    monitors_[token] = std::move(handler);
    return token;
}

void SimKeyMonitor::type(const KeyEvent& event) {
    if (!monitors_.empty()) {
        // Monitors may remove themselves; copy first.
        auto monitors = monitors_;
        // Because this is a copy, a monitor removed by an earlier one still gets this event.
        for (auto& [token, handler] : monitors)
            handler(event);
        return;
    }
    if (SimPanel* key = panels_.keyPanel())
        key->keyDown(event);
}

// Replaces any earlier handler. Its ref comes from the same counter as the hot key refs, so the
// two never coincide.
std::optional<HotKeyService::Ref> SimHotKeyService::installHandler(Handler handler, void* userData) {
    handler_ = handler;
    userData_ = userData;
    handlerRef_ = next_++;
    return handlerRef_;
}

void SimHotKeyService::removeHandler(Ref handler) {
    // The ref of a handler since replaced matches nothing here, so the current one stays.
    if (handler == handlerRef_) {
        handler_ = nullptr;
        userData_ = nullptr;
    }
}

std::optional<HotKeyService::Ref> SimHotKeyService::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                   HotKeyID id) {
    // The system refuses a combination that another program, or we ourselves, already hold.
    if (refused.contains({keyCode, modifiers}) || isRegistered(keyCode, modifiers))
        return std::nullopt;
    const Ref ref = next_++;
    registered_[ref] = {keyCode, modifiers, id};
    ++registrations;
    return ref;
}

void SimHotKeyService::unregisterHotKey(Ref ref) {
    if (registered_.erase(ref))
        ++unregistrations;
}

bool SimHotKeyService::isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const {
    return idFor(keyCode, modifiers).has_value();
}

std::optional<std::uint32_t> SimHotKeyService::idFor(std::uint32_t keyCode, std::uint32_t modifiers) const {
    for (const auto& [ref, r] : registered_)
        if (r.keyCode == keyCode && r.modifiers == modifiers)
            return r.id.id;
    return std::nullopt;
}

// An unregistered combination gives nullopt; a registered one without a handler gives
// kEventNotHandledErr.
std::optional<int> SimHotKeyService::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    for (const auto& [ref, r] : registered_) {
        if (r.keyCode == keyCode && r.modifiers == modifiers) {
            HotKeyEvent event{r.id};
            return deliver(&event, true);
        }
    }
    return std::nullopt;
}

int SimHotKeyService::deliver(const HotKeyEvent* event, bool withUserData) {
    if (!handler_)
        return kEventNotHandledErr;
    return handler_(event, withUserData ? userData_ : nullptr);
}

} // namespace velmora::sim
