// One tracking tick with a busy desktop: 200 listed windows, 20 masks tied to them, titles
// followed. Run with nothing moving, and with every window moving on every tick.
#include "app/Controller.h"
#include "platform/sim/SimPlatform.h"

#include <benchmark/benchmark.h>
#include <memory>

using namespace velmora;
using sim::SimWindowServer;

namespace {

constexpr int kWindows = 200;
constexpr int kMasks = 20;
constexpr double kScreenHeight = 900;

// 200 windows of 70 x 60 in a 20 x 10 grid, each of its own process with an accessibility
// window and a title; `shift` moves them all.
std::vector<WindowEntry> desktop(double shift) {
    std::vector<WindowEntry> entries;
    for (int i = 0; i < kWindows; ++i) {
        const double x = 20 + (i % 20) * 70 + shift;
        const double y = 100 + (i / 20) * 60 + shift;
        entries.push_back(SimWindowServer::entry(static_cast<std::uint32_t>(i + 1), 1000 + i,
                                                 QStringLiteral("App %1").arg(i), x, y, 70, 60));
    }
    return entries;
}

struct Desk {
    sim::SimPlatform sim;
    std::unique_ptr<Controller> controller;
    std::vector<WindowEntry> still = desktop(0);
    std::vector<WindowEntry> moved = desktop(1);

    Desk() {
        sim.windowServer.entries = still;
        for (int i = 0; i < kWindows; ++i) {
            const double x = 20 + (i % 20) * 70;
            const double y = 100 + (i / 20) * 60;
            sim.accessibility.addWindow(1000 + i, {Point{x, y}, Size{70, 60}, QStringLiteral("(2) Document %1").arg(i)});
        }
        controller = std::make_unique<Controller>(sim.platform());
        // A mask inside every tenth window, 40 x 30 with 10 points to the window's left and top.
        for (int m = 0; m < kMasks; ++m) {
            const int i = m * 10;
            const double x = 20 + (i % 20) * 70 + 10;
            const double topY = 100 + (i / 20) * 60 + 10;
            const Rect frame{x, kScreenHeight - (topY + 30), 40, 30};
            auto p = std::make_shared<MaskPanel>(sim.panels.makePanel(PanelKind::mask, frame, controller->maskLevel()));
            p->orderFrontRegardless();
            p->size = frame.size();
            p->anchor = controller->attachToWindow(frame);
            if (!p->anchor || !p->anchor->title)
                throw std::logic_error("the benchmark's masks must be tied to titled windows");
            controller->masks.push_back(p);
        }
        controller->updateTracking();
        controller->track(); // fill the accessibility caches, as the first ticks do
        controller->track();
    }
};

void BM_TrackStill(benchmark::State& state) {
    Desk desk;
    for (auto _ : state)
        desk.controller->track();
}
BENCHMARK(BM_TrackStill)->Unit(benchmark::kMicrosecond);

void BM_TrackAllMoving(benchmark::State& state) {
    Desk desk;
    for (auto _ : state) {
        // Every window moves by a point on every tick (the swap itself costs nothing).
        std::swap(desk.sim.windowServer.entries, desk.moved);
        desk.controller->track();
    }
}
BENCHMARK(BM_TrackAllMoving)->Unit(benchmark::kMicrosecond);

} // namespace
