// One tracking tick's worth of window-list reading against a real X server, with 200 client
// windows and 20 anchored masks and nothing moving: from the window mirror, and from a pipelined
// full read of the same list. Run under tests/x11/with-xvfb; set VELMORA_BENCH_NO_WM=1 to measure
// without a window manager.

#include "app/Controller.h"
#include "platform/sim/SimPlatform.h"
#include "platform/x11/windows/X11WindowFetch.h"
#include "platform/x11/windows/X11WindowMirror.h"
#include "windows/Windows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

using namespace velmora;
using namespace velmora::x11;

namespace {

constexpr int windowCount = 200;
constexpr int anchoredCount = 20;
// The mirror and the full read both convert with this rectangle at scale 1.0, so their lists are
// comparable.
const QRect primary(0, 0, 1920, 1080);

// The connection that owns the test windows. It stays open until the benchmarks are over, because
// closing it would destroy them.
xcb_connection_t* clients = nullptr;
// In order of creation; findAnchored picks its windows by their index here.
std::vector<xcb_window_t> windows;
// Points at an object local to main, set before the benchmarks run.
X11WindowMirror* mirror = nullptr;

// Waits for the server's answer, which is fine during set-up. An atom that does not exist yet is
// created; a failed request gives XCB_NONE.
xcb_atom_t intern(const char* name) {
    auto* reply =
        xcb_intern_atom_reply(clients, xcb_intern_atom(clients, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Queues the requests for all windows and flushes once at the end. Positions wrap round to stay
// spread over the screen: window 41 lands at x = 1517 % 1500 = 17 and y = 943 % 800 = 143.
void createWindows() {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(clients)).data;
    const xcb_atom_t netWmName = intern("_NET_WM_NAME");
    const xcb_atom_t utf8 = intern("UTF8_STRING");
    const xcb_atom_t netWmPid = intern("_NET_WM_PID");
    for (int i = 0; i < windowCount; ++i) {
        const xcb_window_t w = xcb_generate_id(clients);
        xcb_create_window(clients, XCB_COPY_FROM_PARENT, w, screen->root,
                          static_cast<std::int16_t>((i * 37) % 1500),
                          static_cast<std::int16_t>((i * 23) % 800), 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const QByteArray title = "Document " + QByteArray::number(i) + " - Editor";
        xcb_change_property(clients, XCB_PROP_MODE_REPLACE, w, netWmName, utf8, 8, title.size(),
                            title.constData());
        // The class property is two strings, each with its terminating zero: 6 + 1 + 6 + 1 = 14
        // bytes. The length is written out because strlen would stop after the first.
        xcb_change_property(clients, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 14,
                            "editor\0Editor\0");
        // An invented process number, different for each window. A property of format 32 is read
        // from 32-bit values, hence the type.
        const std::uint32_t pid = 100000 + i;
        xcb_change_property(clients, XCB_PROP_MODE_REPLACE, w, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(clients, w);
        windows.push_back(w);
    }
    xcb_flush(clients);
}

// At least as many, not exactly, since other clients' windows may be listed too. No list counts as
// not ready.
bool allListed() {
    const auto list = mirror->onScreenWindows();
    return list && list->size() >= windowCount;
}

// What the tick does with the list: find each anchored window by its number.
int findAnchored(const std::vector<WindowEntry>& list) {
    int found = 0;
    for (int m = 0; m < anchoredCount; ++m) {
        // The step is 200 / 20 = 10, so the windows sought are those at index 0, 10, 20 and so on
        // up to 190.
        const uint wanted = windows[static_cast<std::size_t>(m * (windowCount / anchoredCount))];
        for (const WindowEntry& e : list)
            if (e.value(WindowKey::number).toUInt() == wanted) {
                // Stopping at the first match makes the cost of a search depend on how deep in the
                // list the window lies.
                ++found;
                break;
            }
    }
    return found;
}

// No events are processed between rounds, so this times the mirror's answer in a steady state plus
// the search.
void BM_TickFromMirror(benchmark::State& state) {
    for (auto _ : state) {
        const auto list = mirror->onScreenWindows();
        benchmark::DoNotOptimize(findAnchored(*list));
    }
}
BENCHMARK(BM_TickFromMirror)->Unit(benchmark::kMicrosecond);

// The platform's share of the tick alone: the list as the mirror serves it.
void BM_ListFromMirror(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(mirror->onScreenWindows());
}
BENCHMARK(BM_ListFromMirror)->Unit(benchmark::kMicrosecond);

// The core's own tracking run over the mirror: 20 masks tied to 20 of the 200 windows (the other
// services simulated), nothing moving. What the run costs beyond reading the list: the list's
// conversion, kept while the list is unchanged, and the per-mask work.
void BM_TrackRunFromMirror(benchmark::State& state) {
    // Declared before the controller and so destroyed after it: the controller's destructor still
    // calls the pointer, hot-key and notch services.
    sim::SimPlatform sim;
    sim.screens.list = {
        sim::SimScreens::plain(Rect{0, 0, double(primary.width()), double(primary.height())})};
    // The arguments go by position; the real mirror takes the window server's place among
    // simulated services.
    Platform platform{sim.application,   sim.clock,         sim.clock,      sim.screens,  sim.pointer,
                      sim.panels,        sim.panels,        sim.keyMonitor, sim.hotKeys,  *mirror,
                      sim.accessibility, sim.authenticator, sim.loginItem,  sim.defaults, sim.session};
    Controller controller(platform);
    const auto infos = Windows::list(*mirror, sim.screens, QCoreApplication::applicationPid());
    for (int m = 0; m < anchoredCount && m < static_cast<int>(infos.size()); ++m) {
        // Takes every tenth window, wrapping round when the list is shorter than 200, in which
        // case several masks can share one window.
        const Info& w = infos[static_cast<std::size_t>(m * (windowCount / anchoredCount)) % infos.size()];
        // Lies well within the window, which createWindows made 300 x 200.
        const Rect frame{w.frame.x + 10, w.frame.y + 10, 40, 30};
        auto p =
            std::make_shared<MaskPanel>(sim.panels.makePanel(PanelKind::mask, frame, controller.maskLevel()));
        p->orderFrontRegardless();
        p->size = frame.size();
        // Tied to the chosen window directly; attachToWindow would be given only the rectangle.
        p->anchor = makeAnchor(w, frame, std::nullopt);
        controller.masks.push_back(p);
    }
    // An untimed run first, so that the list kept in trackList is already filled when timing
    // starts.
    controller.track();
    for (auto _ : state)
        controller.track();
    // Read after the rounds, so it shows how many masks the controller still holds at the end.
    state.counters["tied"] = static_cast<double>(controller.masks.size());
}
BENCHMARK(BM_TrackRunFromMirror)->Unit(benchmark::kMicrosecond);

// What every run converted before the conversion was kept: the list read and turned into Infos.
void BM_ListConversionFromMirror(benchmark::State& state) {
    sim::SimScreens screens;
    screens.list = {sim::SimScreens::plain(Rect{0, 0, double(primary.width()), double(primary.height())})};
    for (auto _ : state)
        benchmark::DoNotOptimize(Windows::list(*mirror, screens, QCoreApplication::applicationPid()));
}
BENCHMARK(BM_ListConversionFromMirror)->Unit(benchmark::kMicrosecond);

// The connection, atoms and fetcher are set up once, outside the timing. Each round starts from an
// empty stack, so nothing read earlier is reused, and ends with the same search as the mirror's
// benchmark.
void BM_TickFromPipelinedFullRead(benchmark::State& state) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const WindowAtoms atoms = WindowAtoms::intern(c);
    WindowFetcher fetcher(c, root, atoms);
    for (auto _ : state) {
        WindowStack stack;
        fetcher.scan(stack, false);
        const auto list = stack.entries(ScreenSpace(primary, 1.0));
        benchmark::DoNotOptimize(findAnchored(list));
    }
    xcb_disconnect(c);
}
BENCHMARK(BM_TickFromPipelinedFullRead)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::unique_ptr<QProcess> openbox;
    if (!qEnvironmentVariableIsSet("VELMORA_BENCH_NO_WM")) {
        openbox = std::make_unique<QProcess>();
        openbox->setStandardErrorFile(QProcess::nullDevice());
        openbox->start("openbox", {"--sm-disable"});
        openbox->waitForStarted();
        // waitForStarted only says that the process runs; the pause gives the window manager time
        // to take over the screen before windows are mapped.
        QThread::msleep(500);
    }
    clients = xcb_connect(nullptr, nullptr);
    X11WindowMirror theMirror([] { return ScreenSpace(primary, 1.0); });
    mirror = &theMirror;
    createWindows();
    // If the windows are not all listed within 60 seconds, the benchmarks run anyway, and the
    // count printed below shows how many there were.
    QDeadlineTimer deadline(60000);
    while (!allListed() && !deadline.hasExpired()) {
        // The mirror learns of the new windows through events, so they must be processed here
        // while waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // Goes to stderr to stay out of the benchmark results on stdout.
    std::fprintf(stderr, "%s; %zu windows listed\n", openbox ? "openbox" : "no window manager",
                 theMirror.onScreenWindows().value_or(std::vector<WindowEntry>{}).size());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Takes the 200 windows down while the window manager is still running.
    xcb_disconnect(clients);
    if (openbox) {
        openbox->terminate();
        openbox->waitForFinished(3000);
    }
    return 0;
}
