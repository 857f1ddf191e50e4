/*
 * Puts two hot-key services behind one interface, handing out its own refs and mapping each to
 * what the inner services returned. A handler goes into both services, a hot key only into the one
 * the predicate picks. The map remembers that choice, so unregistering never asks the predicate
 * again.
 */
#include "platform/desktop/hotkeys/RoutedHotKeyService.h"

#include <vector>

namespace velmora::desktop {

RoutedHotKeyService::RoutedHotKeyService(HotKeyService& first, HotKeyService& second,
                                         std::function<bool(const HotKeyID&)> routesToFirst)
    : first_(first), second_(second), routesToFirst_(std::move(routesToFirst)) {}

RoutedHotKeyService::~RoutedHotKeyService() {
    // The refs are copied out first because unregisterHotKey erases from the map, which would
    // invalidate the iterator of a loop over it.
    std::vector<Ref> refs;
    for (const auto& [ref, inner] : registrations_)
        refs.push_back(ref);
    for (Ref ref : refs)
        unregisterHotKey(ref);
    std::vector<Ref> handlers;
    for (const auto& [ref, pair] : handlers_)
        handlers.push_back(ref);
    for (Ref ref : handlers)
        removeHandler(ref);
}

std::optional<HotKeyService::Ref> RoutedHotKeyService::installHandler(Handler handler, void* userData) {
    Handlers pair{first_.installHandler(handler, userData), second_.installHandler(handler, userData)};
    // Both or neither: a handler that one service refused is taken back from the other. A stored
    // pair therefore holds two refs, which lets removeHandler dereference them unchecked.
    if (!pair.first || !pair.second) {
        if (pair.first)
            first_.removeHandler(*pair.first);
        if (pair.second)
            second_.removeHandler(*pair.second);
        return std::nullopt;
    }
    const Ref ref = nextRef_++;
    handlers_[ref] = pair;
    return ref;
}

void RoutedHotKeyService::removeHandler(Ref handler) {
    auto it = handlers_.find(handler);
    if (it == handlers_.end())
        return;
    first_.removeHandler(*it->second.first);
    second_.removeHandler(*it->second.second);
    handlers_.erase(it);
}

std::optional<HotKeyService::Ref> RoutedHotKeyService::registerHotKey(std::uint32_t keyCode,
                                                                      std::uint32_t modifiers, HotKeyID id) {
    HotKeyService& service = routesToFirst_(id) ? first_ : second_;
    const std::optional<Ref> inner = service.registerHotKey(keyCode, modifiers, id);
    if (!inner)
        return std::nullopt;
    // Inner refs are not passed on, since the two services number theirs independently and both
    // could return 1.
    const Ref ref = nextRef_++;
    registrations_[ref] = {&service, *inner};
    return ref;
}

void RoutedHotKeyService::unregisterHotKey(Ref ref) {
    auto it = registrations_.find(ref);
    if (it == registrations_.end())
        return;
    it->second.service->unregisterHotKey(it->second.ref);
    registrations_.erase(it);
}

} // namespace velmora::desktop

namespace velmora::desktop {

void RoutedHotKeyService::onLateRefusal(std::function<void(const QString& reason)> report) {
    first_.onLateRefusal(report);
    second_.onLateRefusal(std::move(report));
}

} // namespace velmora::desktop
