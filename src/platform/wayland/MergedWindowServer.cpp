#include "platform/wayland/MergedWindowServer.h"

#include "platform/wayland/WaylandWindowList.h"

#include <QTimer>
#include <unordered_map>

namespace velmora::wayland {

namespace {

WindowEntry entryOf(const WaylandView& view, const std::function<QRectF(const QRect&)>& toListSpace) {
    const QRect root = layoutToRoot(view.rect);
    const QRectF frame = toListSpace ? toListSpace(root) : QRectF(root);
    return {
        {WindowKey::layer, 0},
        {WindowKey::ownerPID, static_cast<int>(view.pid)},
        {WindowKey::number, static_cast<uint>(MergedWindowServer::kWaylandBit | (view.id & 0x3fffffff))},
        {WindowKey::bounds, QVariantMap{{QStringLiteral("X"), frame.x()},
                                        {QStringLiteral("Y"), frame.y()},
                                        {QStringLiteral("Width"), frame.width()},
                                        {QStringLiteral("Height"), frame.height()}}},
        {WindowKey::alpha, 1.0},
        {WindowKey::ownerName, view.appId.isEmpty() ? view.name : view.appId},
    };
}

} // namespace

MergedWindowServer::MergedWindowServer(WindowServer& x11, WaylandWindowList& wayland,
                                       std::function<QRectF(const QRect&)> toListSpace)
    : x11_(x11), wayland_(wayland), toListSpace_(std::move(toListSpace)) {}

std::optional<std::vector<WindowEntry>> MergedWindowServer::onScreenWindows() const {
    std::optional<std::vector<WindowEntry>> x = x11_.onScreenWindows();
    const std::vector<WaylandView>& views = wayland_.views();
    if (views.empty())
        return x;

    // The compositor's order holds both kinds; the X list keeps its own entries (and the windows the
    // compositor does not manage, such as override-redirect ones, where X has them).
    std::unordered_map<std::uint32_t, std::size_t> xRank;
    std::unordered_map<std::uint32_t, bool> xVisible;
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (views[i].xWindow) {
            xRank[views[i].xWindow] = i;
            xVisible[views[i].xWindow] = views[i].visible;
        }
    }
    std::vector<WindowEntry> merged;
    std::size_t next = 0; // the next view to consider for a Wayland entry
    auto emitWaylandBefore = [&](std::size_t rank) {
        for (; next < views.size() && next < rank; ++next)
            if (!views[next].xWindow && views[next].visible)
                merged.push_back(entryOf(views[next], toListSpace_));
    };
    for (WindowEntry& entry : x.value_or(std::vector<WindowEntry>{})) {
        const auto number = entry.value(WindowKey::number).toUInt();
        if (const auto rank = xRank.find(number); rank != xRank.end()) {
            // On another workspace sway keeps an X window mapped: it is not on screen all the same.
            if (!xVisible[number])
                continue;
            emitWaylandBefore(rank->second);
        }
        merged.push_back(std::move(entry));
    }
    emitWaylandBefore(views.size());
    return merged;
}

bool MergedWindowServer::windowExists(std::uint32_t number) const {
    if (!(number & kWaylandBit))
        return x11_.windowExists(number);
    const std::int64_t id = number & ~kWaylandBit;
    return wayland_.exists(id);
}

bool MergedWindowServer::watchChanges(std::function<void()> changed) {
    changed_ = std::move(changed);
    if (!changed_) {
        x11_.watchChanges({});
        wayland_.watch({});
        return true;
    }
    const bool xWatched = x11_.watchChanges([this] { changedSoon(); });
    wayland_.watch([this] { changedSoon(); });
    if (!xWatched) {
        // An X list without news must be looked at on the caller's timer, the compositor's included.
        wayland_.watch({});
        changed_ = nullptr;
        return false;
    }
    return true;
}

void MergedWindowServer::changedSoon() {
    // X and compositor news of one change arrive in one turn: the watcher hears of it once.
    if (announcing_ || !changed_)
        return;
    announcing_ = true;
    QTimer::singleShot(0, this, [this] {
        announcing_ = false;
        if (changed_)
            changed_();
    });
}

} // namespace velmora::wayland
