#pragma once

#include "platform/Accessibility.h"
#include "platform/Geometry.h"
#include "platform/WindowServer.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

class Screens;

// One ordinary window of another application on screen.
struct Info {
    std::uint32_t id = 0;   // the window server's number for it
    std::int32_t pid = 0;   // owning process
    QString owner;          // owning application's name, "" when none is given
    Rect frame;             // in screen space (bottom-left origin)
    Rect cgFrame;           // as the window server reports it (top-left origin)
    // The window's own area, without a frame a window manager draws around it (screen space; the
    // frame itself when there is none). Masks keep their place to it: a frame that comes or goes
    // (a window manager starting or leaving) moves the content, and the masks go with it.
    Rect content;
    friend bool operator==(const Info&, const Info&) = default;
};

// The window list and the accessibility lookups. Nothing is cached: every call asks afresh.
namespace Windows {

// The ordinary on-screen windows of other applications, front-most first.
std::vector<Info> list(const WindowServer& server, const Screens& screens, qint64 ownPid);
// One window-server entry as an Info, or none when it is not an ordinary window of another application.
std::optional<Info> info(const WindowEntry& entry, qint64 ownPid, double screenHeight);
// The window under `rect` (screen space): the front-most window containing its mid-point, when it
// covers at least 60 % of the rectangle.
std::optional<Info> windowUnder(const Rect& rect, const std::vector<Info>& windows);
std::optional<Info> windowUnder(const Rect& rect, const WindowServer& server, const Screens& screens,
                                qint64 ownPid);
// The last list read, kept with what it made: a list the window server serves again unchanged (its
// entries share their data with the kept ones, so comparing them is cheap) is not converted again.
class ListMemo {
public:
    const std::vector<Info>& list(const WindowServer& server, const Screens& screens, qint64 ownPid);

private:
    std::vector<WindowEntry> entries_;
    double screenHeight_ = -1;
    std::vector<Info> infos_;
};

// The accessibility window of `pid` whose position and size are within 3 points of `cgFrame`.
std::optional<AXElement> accessibilityWindow(Accessibility& ax, std::int32_t pid, const Rect& cgFrame);
// The title of an accessibility window, or none.
std::optional<QString> title(Accessibility& ax, AXElement window);
// The title without surrounding space, leading count badge ("(3) ") and decoration marks.
QString normalizedTitle(const QString& title);

} // namespace Windows
} // namespace velmora
