#include "windows/WindowAnchor.h"

#include "windows/Windows.h"

namespace velmora {

WindowAnchor makeAnchor(const Info& info, const Rect& mask, std::optional<QString> title) {
    const Rect& w = info.content;
    const double left = mask.minX() - w.minX();
    const double right = w.maxX() - mask.maxX();
    const double top = w.maxY() - mask.maxY();
    const double bottom = mask.minY() - w.minY();

    WindowAnchor anchor;
    anchor.windowID = info.id;
    anchor.pid = info.pid;
    anchor.appName = info.owner;
    // Strictly nearer only: a centred mask keeps to the left and top edges, where a window's
    // content usually starts and stays when the window is resized.
    anchor.pinRight = right < left;
    anchor.dx = anchor.pinRight ? right : left;
    anchor.pinBottom = bottom < top;
    anchor.dy = anchor.pinBottom ? bottom : top;
    anchor.title = std::move(title);
    return anchor;
}

} // namespace velmora
