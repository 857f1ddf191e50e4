/*
 * Builds the window list from the mirrored facts and keeps the frame-to-client map in step with
 * them. `order` holds the stacking and `windows` the facts, so readers walk `order` backwards and
 * skip ids without a record. entries() filters, converts to points and, given a cache, rebuilds
 * only entries whose facts changed. A window's frame has to be changed through setFrame, or
 * clientOfFrame goes stale.
 */
#include "platform/x11/windows/X11WindowStack.h"

#include <QVariantMap>
#include <algorithm>

namespace velmora::x11 {

// An area of 800x600 at (100, 130) with extents 5 left, 5 right, 30 top and 5 bottom gives 810x635
// at (95, 100).
QRect MirroredWindow::frameRect() const {
    return {area.x() - extentLeft, area.y() - extentTop, area.width() + extentLeft + extentRight,
            area.height() + extentTop + extentBottom};
}

QString MirroredWindow::ownerName() const {
    return windowClass.className.isEmpty() ? processName : windowClass.className;
}

bool WindowStack::isOnScreen(const MirroredWindow& w) const {
    if (mode == Mode::unmanaged)
        return w.viewable && !w.overrideRedirect && !w.inputOnly;
    // `desktop` starts as allDesktops, so a window that never named one counts as being on the
    // current desktop.
    const bool onThisDesktop = w.desktop == currentDesktop || w.desktop == allDesktops || w.sticky;
    return w.viewable && !w.hidden && onThisDesktop;
}

namespace {

QVariantMap rectMap(const QRectF& r) {
    return {{QStringLiteral("X"), r.x()},
            {QStringLiteral("Y"), r.y()},
            {QStringLiteral("Width"), r.width()},
            {QStringLiteral("Height"), r.height()}};
}

// `content` is the window's own area, given apart when a frame lies around it.
WindowEntry makeEntry(const MirroredWindow& w, const QRectF& frame, const std::optional<QRectF>& content,
                      const QString& owner) {
    WindowEntry entry{
        {WindowKey::layer, w.layer},
        {WindowKey::ownerPID, w.pid},
        {WindowKey::number, static_cast<uint>(w.id)},
        {WindowKey::bounds, rectMap(frame)},
        {WindowKey::alpha, w.alpha},
        {WindowKey::ownerName, owner},
    };
    if (content)
        entry.insert(WindowKey::contentBounds, rectMap(*content));
    return entry;
}

} // namespace

std::vector<WindowEntry> WindowStack::entries(const ScreenSpace& space, EntryCache* cache) const {
    std::vector<WindowEntry> result;
    result.reserve(order.size());
    // Rounds start at 1, which leaves 0 to mark an item never filled.
    const std::uint64_t round = cache ? ++cache->round : 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto found = windows.find(*it);
        if (found == windows.end())
            continue;
        const MirroredWindow& w = found->second;
        if (!isOnScreen(w) || isOurs(w))
            continue;
        const QRectF frame = space.toTopLeft(w.frameRect());
        const std::optional<QRectF> content =
            w.frameRect() != w.area ? std::optional(space.toTopLeft(w.area)) : std::nullopt;
        const QString owner = w.ownerName();
        if (!cache) {
            result.push_back(makeEntry(w, frame, content, owner));
            continue;
        }
        EntryCache::Item& item = cache->items[w.id];
        // Compares every fact makeEntry uses except the id, which is the key; a new fact there
        // needs a check here, or old entries are served. The served test catches a new item whose
        // defaults happen to match.
        if (item.served == 0 || item.frame != frame || item.content != content || item.layer != w.layer ||
            item.pid != w.pid || item.alpha != w.alpha || item.owner != owner) {
            item = {frame, content, w.layer, w.pid, w.alpha, owner, makeEntry(w, frame, content, owner), 0};
        }
        // Has to follow the rebuild above, which resets it to 0.
        item.served = round;
        result.push_back(item.entry); // shared, not copied
    }
    // Forget windows that went, once they outnumber those listed.
    if (cache && cache->items.size() > 2 * result.size() + 64)
        std::erase_if(cache->items, [round](const auto& kv) { return kv.second.served != round; });
    return result;
}

// Hidden windows count too, and pid 0 finds those whose owner is unknown.
std::vector<xcb_window_t> WindowStack::windowsOf(std::int32_t pid) const {
    std::vector<xcb_window_t> result;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto found = windows.find(*it);
        if (found != windows.end() && found->second.pid == pid && !isOurs(found->second))
            result.push_back(*it);
    }
    return result;
}

void WindowStack::remove(xcb_window_t window) {
    const auto found = windows.find(window);
    if (found == windows.end())
        return;
    if (found->second.frame != XCB_NONE && found->second.frame != window)
        clientOfFrame.erase(found->second.frame);
    windows.erase(found);
    // With a window manager the id stays in `order`, and readers skip it because its record is
    // gone.
    if (mode == Mode::unmanaged)
        std::erase(order, window);
}

// Drops the old mapping before adding the new one; XCB_NONE just clears it. A window that is its
// own frame gets no mapping.
void WindowStack::setFrame(MirroredWindow& w, xcb_window_t frame) {
    if (w.frame != XCB_NONE && w.frame != w.id)
        clientOfFrame.erase(w.frame);
    w.frame = frame;
    if (frame != XCB_NONE && frame != w.id)
        clientOfFrame[frame] = w.id;
}

} // namespace velmora::x11
