/*
 * Answers questions about windows from the mirror alone. A handle is first narrowed to an X window
 * id by windowOf(), then looked up; a bad handle or a window the mirror has no answer for comes
 * back as nullopt.
 */
#include "platform/x11/windows/X11Accessibility.h"

#include "platform/x11/windows/X11WindowMirror.h"

#include <limits>

namespace velmora::x11 {

namespace {

// A handle can be wider than an X id. Zero and anything above 0xffffffff are refused, not
// truncated: 0x100000005 would otherwise name window 5.
std::optional<std::uint32_t> windowOf(AXElement element) {
    if (element.handle == 0 || element.handle > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(element.handle);
}

} // namespace

std::optional<std::vector<AXElement>> X11Accessibility::windows(std::int32_t pid, double) {
    // Served from the mirror: no request can block, so the timeout has nothing to bound.
    if (!mirror_.isConnected())
        return std::nullopt;
    // An empty list means the mirror is connected but lists no windows for `pid`; nullopt means it
    // is not connected.
    std::vector<AXElement> result;
    for (std::uint32_t w : mirror_.windowsOf(pid))
        result.push_back({w});
    return result;
}

std::optional<Point> X11Accessibility::position(AXElement window) {
    const auto id = windowOf(window);
    const auto frame = id ? mirror_.frameOf(*id) : std::nullopt;
    if (!frame)
        return std::nullopt;
    return Point{double(frame->x()), double(frame->y())};
}

// Looks the frame up separately from position(), so a change to the mirror between the two calls
// can pair an old position with a new size.
std::optional<Size> X11Accessibility::size(AXElement window) {
    const auto id = windowOf(window);
    const auto frame = id ? mirror_.frameOf(*id) : std::nullopt;
    if (!frame)
        return std::nullopt;
    return Size{double(frame->width()), double(frame->height())};
}

std::optional<QString> X11Accessibility::title(AXElement window) {
    const auto id = windowOf(window);
    return id ? mirror_.titleOf(*id) : std::nullopt;
}

} // namespace velmora::x11
