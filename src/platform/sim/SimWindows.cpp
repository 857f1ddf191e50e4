/*
 * Answers window list and accessibility queries from plain in-memory data instead of a real window
 * system. The caller fills the public fields and addWindow, then the queries read them back.
 * Several queries bump a counter before anything can fail, so failed calls count too. Changing
 * entries notifies nobody: announce must be called afterwards.
 */
#include "platform/sim/SimWindows.h"

namespace velmora::sim {

std::optional<std::vector<WindowEntry>> SimWindowServer::onScreenWindows() const {
    ++listCalls;
    if (listFails)
        return std::nullopt;
    return entries;
}

bool SimWindowServer::watchChanges(std::function<void()> changed) {
    // A refusal leaves the watcher as it was; an accepted empty function clears it.
    if (!announcesChanges)
        return false;
    watcher = std::move(changed);
    return true;
}

void SimWindowServer::announce() {
    if (announcesChanges && watcher)
        watcher();
}

bool SimWindowServer::windowExists(std::uint32_t number) const {
    ++existenceQueries;
    if (offScreen.contains(number))
        return true;
    for (const WindowEntry& e : entries) {
        bool ok = false;
        // toUInt yields 0 for a missing or malformed number, so without ok such an entry would
        // match a query for 0.
        if (e.value(WindowKey::number).toUInt(&ok) == number && ok)
            return true;
    }
    return false;
}

WindowEntry SimWindowServer::entry(std::uint32_t number, std::int32_t pid, const QString& owner, double x, double y,
                                   double width, double height) {
    return {{WindowKey::layer, 0},
            {WindowKey::ownerPID, pid},
            {WindowKey::number, number},
            {WindowKey::bounds, QVariantMap{{"X", x}, {"Y", y}, {"Width", width}, {"Height", height}}},
            {WindowKey::alpha, 1.0},
            {WindowKey::ownerName, owner}};
}

std::optional<std::vector<AXElement>> SimAccessibility::windows(std::int32_t pid, double timeoutSeconds) {
    ++windowQueries;
    lastTimeout = timeoutSeconds;
    // A failing process gives nullopt, while one without windows gives an empty list, so callers
    // can tell the two apart.
    if (failingPids.contains(pid))
        return std::nullopt;
    auto it = byPid_.find(pid);
    if (it == byPid_.end())
        return std::vector<AXElement>{};
    return it->second;
}

std::optional<Point> SimAccessibility::position(AXElement e) {
    auto it = windows_.find(e.handle);
    return it == windows_.end() ? std::nullopt : it->second.position;
}

std::optional<Size> SimAccessibility::size(AXElement e) {
    auto it = windows_.find(e.handle);
    return it == windows_.end() ? std::nullopt : it->second.size;
}

std::optional<QString> SimAccessibility::title(AXElement e) {
    ++titleReads;
    auto it = windows_.find(e.handle);
    return it == windows_.end() ? std::nullopt : it->second.title;
}

AXElement SimAccessibility::addWindow(std::int32_t pid, Window window) {
    // Handles count up from 1 across all processes, so one map can hold every window.
    const AXElement element{next_++};
    windows_[element.handle] = std::move(window);
    byPid_[pid].push_back(element);
    return element;
}

} // namespace velmora::sim
