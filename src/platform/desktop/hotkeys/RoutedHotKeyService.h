#pragma once

#include "platform/HotKeyService.h"

#include <functional>
#include <map>

namespace velmora::desktop {

// Two hot-key services behind one: the combinations `routesToFirst` picks go to `first`, every other
// to `second`. Both deliver presses to the one handler installed here. The services outlive this one.
class RoutedHotKeyService final : public HotKeyService {
public:
    RoutedHotKeyService(HotKeyService& first, HotKeyService& second,
                        std::function<bool(const HotKeyID&)> routesToFirst);
    ~RoutedHotKeyService() override;

    std::optional<Ref> installHandler(Handler handler, void* userData) override;
    void removeHandler(Ref handler) override;
    std::optional<Ref> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) override;
    void unregisterHotKey(Ref ref) override;
    void onLateRefusal(std::function<void(const QString& reason)> report) override;

private:
    struct Inner {
        HotKeyService* service;
        Ref ref;
    };
    struct Handlers {
        std::optional<Ref> first;
        std::optional<Ref> second;
    };

    HotKeyService& first_;
    HotKeyService& second_;
    std::function<bool(const HotKeyID&)> routesToFirst_;
    std::map<Ref, Handlers> handlers_;
    std::map<Ref, Inner> registrations_;
    Ref nextRef_ = 1;
};

} // namespace velmora::desktop
