#include "windows/WindowAnchor.h"

#include "windows/Windows.h"

// Not built yet: filled in with the window anchors.
namespace velmora {

WindowAnchor makeAnchor(const Info& info, const Rect&, std::optional<QString> title) {
    return {info.id, info.pid, info.owner, false, false, 0, 0, std::move(title)};
}

} // namespace velmora
