#pragma once

#include "platform/Accessibility.h"
#include "platform/WindowServer.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmora::sim {

// The window list as the test writes it, front to back; entries may be malformed on purpose.
class SimWindowServer : public WindowServer {
public:
    std::optional<std::vector<WindowEntry>> onScreenWindows() const override;
    bool windowExists(std::uint32_t number) const override;
    bool watchChanges(std::function<void()> changed) override;
    // Tell the watcher that the windows changed, as the event loop would after a turn (nothing
    // happens when none watches, or when this server does not announce changes).
    void announce();

    // A well-formed entry: ordinary layer, alpha 1, bounds in top-left space.
    static WindowEntry entry(std::uint32_t number, std::int32_t pid, const QString& owner, double x, double y,
                             double width, double height);

    std::vector<WindowEntry> entries;
    bool listFails = false;
    // Windows that exist anywhere, also off screen; every listed number exists as well.
    std::set<std::uint32_t> offScreen;
    mutable int listCalls = 0;
    mutable int existenceQueries = 0;
    // Whether this server announces changes; without, its reader polls.
    bool announcesChanges = false;
    std::function<void()> watcher;
};

// Accessibility windows per process, with titles and failures the test sets.
class SimAccessibility : public Accessibility {
public:
    struct Window {
        std::optional<Point> position;
        std::optional<Size> size;
        std::optional<QString> title;
    };

    bool isTrusted() const override { return trusted; }
    void promptForTrust() override { ++prompts; }
    std::optional<std::vector<AXElement>> windows(std::int32_t pid, double timeoutSeconds) override;
    std::optional<Point> position(AXElement window) override;
    std::optional<Size> size(AXElement window) override;
    std::optional<QString> title(AXElement window) override;

    // Add a window of `pid`; returns its element.
    AXElement addWindow(std::int32_t pid, Window window);
    // The window behind an element, to change its title or geometry.
    Window& window(AXElement element) { return windows_.at(element.handle); }

    bool trusted = true;
    int prompts = 0;
    int windowQueries = 0;
    int titleReads = 0;
    std::set<std::int32_t> failingPids;
    double lastTimeout = 0;

private:
    std::map<std::int32_t, std::vector<AXElement>> byPid_;
    std::map<std::uint64_t, Window> windows_;
    std::uint64_t next_ = 1;
};

} // namespace velmora::sim
