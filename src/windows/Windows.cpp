#include "windows/Windows.h"

#include "platform/Screens.h"

// Not built yet: filled in with the window inventory.
namespace velmora::Windows {

std::vector<Info> list(const WindowServer&, const Screens&, qint64) { return {}; }
std::optional<Info> info(const WindowEntry&, qint64, double) { return std::nullopt; }
std::optional<Info> windowUnder(const Rect&, const std::vector<Info>&) { return std::nullopt; }
std::optional<Info> windowUnder(const Rect&, const WindowServer&, const Screens&, qint64) { return std::nullopt; }
std::optional<AXElement> accessibilityWindow(Accessibility&, std::int32_t, const Rect&) { return std::nullopt; }
std::optional<QString> title(Accessibility&, AXElement) { return std::nullopt; }
QString normalizedTitle(const QString& t) { return t; }

} // namespace velmora::Windows
