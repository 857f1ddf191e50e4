#include "platform/x11/windows/X11WindowMirror.h"

#include "platform/x11/windows/X11WindowFetch.h"
#include "platform/x11/windows/X11WindowStack.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

// The mirror has an xcb connection of its own, read through a QSocketNotifier, instead of sharing
// the application's. Event masks are per client and per window: on a shared connection, selecting
// SubstructureNotify and PropertyChange on the root and on every client would replace the masks
// Qt and the rest of the backend keep on those windows, and their events would have to be told
// apart from ours. A connection of its own keeps its event selection private, its replies never
// queue behind the GUI's requests, and it works (and is tested) without a Qt GUI at all.

namespace velmora::x11 {

class X11WindowMirror::Engine {
public:
    static constexpr std::size_t kWindowsPerRound = 64;
    static constexpr int kEventsPerTurn = 5000;

    Engine(X11WindowMirror* owner, std::function<ScreenSpace()> space, const char* display)
        : owner_(owner), space_(std::move(space)) {
        connection_ = xcb_connect(display, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
        if (screen.rem == 0)
            return;
        root_ = screen.data->root;
        stack_.own = ownWindowIds();
        atoms_ = WindowAtoms::intern(connection_);
        fetcher_.emplace(connection_, root_, atoms_);
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        fetcher_->scan(stack_, true);
        xcb_flush(connection_);
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, owner_);
        QObject::connect(notifier_, &QSocketNotifier::activated, owner_, [this] { pump(false); });
        pump(false);
    }

    ~Engine() {
        delete notifier_;
        xcb_disconnect(connection_);
    }

    bool connected() const { return fetcher_.has_value() && !xcb_connection_has_error(connection_); }

    // `complete`: a reader wants the stack as the server has it now, so every read is done at
    // once, waiting for the replies. Otherwise (the event loop heard from the server) nothing
    // waits: a read sends its requests and a fence, and goes on once the fence's reply is in, in a
    // later turn; the loop serves everything else meanwhile. A thousand windows mapped at once keep
    // the server busy, and every reply waited for would hold the loop until the server gets to us.
    void pump(bool complete = true) {
        if (pumping_ || !connected())
            return;
        pumping_ = true;
        const bool news = complete ? pumpComplete() : pumpLoop();
        xcb_flush(connection_);
        pumping_ = false;
        if (news)
            announce();
        if (!connected()) {
            land();
            notifier_->setEnabled(false);
            return;
        }
        if (drainCut_ && !deferred_) {
            deferred_ = true;
            QTimer::singleShot(0, owner_, [this] {
                deferred_ = false;
                pump(false);
            });
        }
    }

    // Takes in at most `limit` events; returns how many.
    int drain(int limit) {
        int handled = 0;
        while (handled < limit) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (!event)
                break;
            handle(event);
            std::free(event);
            ++handled;
        }
        return handled;
    }

    bool pumpLoop() {
        const int handled = drain(kEventsPerTurn);
        drainCut_ = handled == kEventsPerTurn;
        bool news = handled > 0;
        // A stage whose replies are all in is taken; the next is sent and waited for in turn.
        while (flight_ && fenceArrived()) {
            advance();
            news = true;
        }
        if (!flight_ && rescan_) {
            rescan();
            news = true;
        }
        if (!flight_ && !changes_.empty())
            news = takeOff() || news;
        return news;
    }

    bool pumpComplete() {
        bool news = false;
        // Bounded even for a reader, so that a client flooding us with changes cannot hold the
        // event loop for ever.
        for (int round = 0; round < 64; ++round) {
            const int handled = drain(20000);
            news = news || handled > 0;
            while (flight_) {
                std::free(xcb_get_input_focus_reply(connection_, flight_->fence, nullptr));
                advance();
                news = true;
            }
            if (rescan_) {
                rescan();
                news = true;
            } else if (!changes_.empty()) {
                const StackChanges changes = std::move(changes_);
                changes_ = {};
                for (const auto& [window, fields] :
                     fetcher_->refresh(stack_, changes, true, kWindowsPerRound))
                    changes_.windows[window] |= fields;
                entriesValid_ = false;
                news = true;
            } else if (handled == 0) {
                break;
            }
        }
        drainCut_ = false;
        return news;
    }

    void rescan() {
        rescan_ = false;
        changes_ = {};
        fetcher_->scan(stack_, true);
        entriesValid_ = false;
    }

    // Starts reading what changed, at most kWindowsPerRound windows of it. Returns whether the
    // stack changed already (nothing to wait for).
    bool takeOff() {
        flight_.emplace();
        flight_->changes = std::move(changes_);
        changes_ = {};
        if (flight_->changes.stacking || flight_->changes.currentDesktop) {
            flight_->lists = fetcher_->askLists(flight_->changes);
            sendFence();
            return false;
        }
        advance(); // only windows to read: no list to wait for
        return true;
    }

    void sendFence() {
        // The cheapest request with a reply: once its reply is in, so are those of every request
        // sent before it.
        flight_->fence = xcb_get_input_focus(connection_);
        xcb_flush(connection_);
    }

    bool fenceArrived() {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(connection_, flight_->fence.sequence, &reply, &error))
            return false;
        std::free(reply);
        std::free(error);
        return true;
    }

    // Takes the replies of the stage in flight and sends the next stage, or lands.
    void advance() {
        Flight& f = *flight_;
        entriesValid_ = false;
        switch (f.stage) {
        case Flight::Stage::lists: {
            auto fields = fetcher_->takeLists(stack_, f.changes, f.lists, true);
            for (const auto& [window, bits] : WindowFetcher::keepAtMost(fields, kWindowsPerRound))
                changes_.windows[window] |= bits;
            f.windows = fetcher_->askWindows(stack_, fields);
            f.stage = Flight::Stage::windows;
            sendFence();
            return;
        }
        case Flight::Stage::windows:
            f.walk = fetcher_->takeWindows(stack_, f.windows, &overtaken_);
            f.windows.clear();
            break;
        case Flight::Stage::parents: {
            std::vector<xcb_window_t> stale;
            f.walk = fetcher_->takeParents(stack_, f.walk, f.parents, &overtaken_, &stale);
            for (xcb_window_t client : stale)
                mark(client, Field::geometry | Field::attributes);
            break;
        }
        }
        if (f.walk.empty()) {
            land();
            return;
        }
        f.parents = fetcher_->askParents(f.walk);
        f.stage = Flight::Stage::parents;
        sendFence();
    }

    void land() {
        flight_.reset();
        overtaken_.clear();
    }

    // While a read is under way, what each event told and when, so that a reply taken after a newer
    // event does not undo it.
    void stamp(const xcb_generic_event_t* event, xcb_window_t window, unsigned facts) {
        if (flight_)
            overtaken_.note(window, facts, event->full_sequence);
    }

    void watch(std::function<void()> changed) { watcher_ = std::move(changed); }

    // Tells the watcher once, after the current turn of the event loop, however many events came.
    void announce() {
        if (!watcher_ || announcing_)
            return;
        announcing_ = true;
        QTimer::singleShot(0, owner_, [this] {
            announcing_ = false;
            if (watcher_)
                watcher_();
        });
    }

    const std::vector<WindowEntry>& entries() {
        const ScreenSpace space = this->space();
        if (!entriesValid_ || space != entriesSpace_) {
            entries_ = stack_.entries(space, &entryCache_);
            entriesSpace_ = space;
            entriesValid_ = true;
        }
        return entries_;
    }

    bool exists(std::uint32_t window) {
        if (stack_.windows.contains(window))
            return true;
        return fetcher_->exists(window);
    }

    // Where `window`'s own area begins in the list last served, in root coordinates, and whether
    // the list gave that area apart from the bounds (a frame around it); else the bounds' corner.
    std::optional<std::pair<QPoint, bool>> servedInsideOf(std::uint32_t window) const {
        for (const WindowEntry& e : entries_) {
            if (e.value(WindowKey::number).toUInt() != window)
                continue;
            const auto content = e.constFind(WindowKey::contentBounds);
            const bool framed = content != e.constEnd();
            const QVariantMap b = (framed ? *content : e.value(WindowKey::bounds)).toMap();
            const QRect device = entriesSpace_.fromTopLeft(QRectF(
                b.value(QStringLiteral("X")).toDouble(), b.value(QStringLiteral("Y")).toDouble(),
                b.value(QStringLiteral("Width")).toDouble(), b.value(QStringLiteral("Height")).toDouble()));
            return std::pair{device.topLeft(), framed};
        }
        return std::nullopt;
    }

    ScreenSpace space() const { return space_ ? space_() : ScreenSpace(QRect(), 1.0); }
    const WindowStack& stack() const { return stack_; }

private:
    unsigned fieldFor(xcb_atom_t atom) const {
        if (atom == atoms_.netWmName || atom == XCB_ATOM_WM_NAME)
            return Field::title;
        if (atom == XCB_ATOM_WM_CLASS)
            return Field::windowClass;
        if (atom == atoms_.netWmPid)
            return Field::pid;
        if (atom == atoms_.netWmState)
            return Field::state;
        if (atom == atoms_.netWmDesktop)
            return Field::desktop;
        if (atom == atoms_.netWmWindowOpacity)
            return Field::opacity;
        if (atom == atoms_.netWmWindowType)
            return Field::type;
        if (atom == atoms_.netFrameExtents)
            return Field::extents;
        return 0;
    }

    bool managed() const { return stack_.mode == WindowStack::Mode::managed; }

    MirroredWindow* known(xcb_window_t w) {
        const auto found = stack_.windows.find(w);
        return found == stack_.windows.end() ? nullptr : &found->second;
    }

    // The client a window stands for: itself, or the client whose frame it is.
    MirroredWindow* clientFor(xcb_window_t w) {
        if (MirroredWindow* client = known(w))
            return client;
        const auto frame = stack_.clientOfFrame.find(w);
        return frame == stack_.clientOfFrame.end() ? nullptr : known(frame->second);
    }

    void mark(xcb_window_t w, unsigned fields) { changes_.windows[w] |= fields; }

    void addRootChild(xcb_window_t w, bool onTop) {
        if (known(w))
            return;
        if (onTop)
            stack_.order.push_back(w);
        else
            stack_.order.insert(stack_.order.begin(), w);
        MirroredWindow& mirrored = stack_.windows[w];
        mirrored.id = w;
        mirrored.frame = w;
        mark(w, Field::all | Field::watch);
    }

    // Puts a root child directly above `sibling` (at the bottom when there is none).
    void restack(xcb_window_t w, xcb_window_t sibling) {
        auto& order = stack_.order;
        const auto at = std::find(order.begin(), order.end(), w);
        if (at == order.end())
            return;
        order.erase(at);
        const auto below = sibling == XCB_NONE ? order.end() : std::find(order.begin(), order.end(), sibling);
        if (sibling == XCB_NONE)
            order.insert(order.begin(), w);
        else if (below == order.end())
            order.push_back(w);
        else
            order.insert(below + 1, w);
    }

    void handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case 0:
            // An error for a window that went away before our request reached the server.
            return;
        case XCB_CREATE_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (!managed() && e->parent == root_) {
                addRootChild(e->window, true);
                entriesValid_ = false;
            }
            return;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (managed() && e->window == stack_.wmCheck) {
                rescan_ = true;
                return;
            }
            if (known(e->window)) {
                stack_.remove(e->window);
                changes_.windows.erase(e->window);
                entriesValid_ = false;
            } else {
                stack_.clientOfFrame.erase(e->window);
            }
            return;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (managed()) {
                if (known(e->window))
                    mark(e->window, Field::parent | Field::geometry | Field::attributes);
            } else if (e->parent == root_) {
                addRootChild(e->window, true);
            } else if (e->event == root_ && known(e->window)) {
                stack_.remove(e->window);
                changes_.windows.erase(e->window);
            }
            entriesValid_ = false;
            return;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (managed()) {
                // Perhaps a frame not yet known to hold its client: see takeParents.
                stamp(event, e->window, EventStamps::anything);
                if (MirroredWindow* client = clientFor(e->window))
                    mark(client->id, Field::geometry);
                return;
            }
            if (e->event != root_)
                return;
            if (MirroredWindow* w = known(e->window)) {
                stamp(event, e->window, EventStamps::shape | EventStamps::overrideRedirect);
                const int border = 2 * e->border_width;
                w->area = QRect(e->x, e->y, e->width + border, e->height + border);
                w->border = e->border_width;
                w->overrideRedirect = e->override_redirect != 0;
                restack(e->window, e->above_sibling);
                entriesValid_ = false;
            }
            return;
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_circulate_notify_event_t*>(event);
            if (managed() || e->event != root_ || !known(e->window))
                return;
            std::erase(stack_.order, e->window);
            if (e->place == XCB_PLACE_ON_TOP)
                stack_.order.push_back(e->window);
            else
                stack_.order.insert(stack_.order.begin(), e->window);
            entriesValid_ = false;
            return;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window
                                               : reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            if (managed()) {
                stamp(event, window, EventStamps::anything);
                // Whether the client can be seen depends on its frame as well: read it again.
                if (MirroredWindow* client = clientFor(window))
                    mark(client->id, Field::attributes);
                return;
            }
            if (MirroredWindow* w = known(window)) {
                stamp(event, window, EventStamps::visibility | (mapped ? EventStamps::overrideRedirect : 0u));
                w->viewable = mapped;
                if (mapped)
                    w->overrideRedirect = reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect != 0;
                entriesValid_ = false;
            }
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window == root_) {
                if (e->atom == atoms_.netSupportingWmCheck)
                    rescan_ = true;
                else if (managed() && (e->atom == atoms_.netClientListStacking || e->atom == atoms_.netClientList))
                    changes_.stacking = true;
                else if (e->atom == atoms_.netCurrentDesktop)
                    changes_.currentDesktop = true;
                return;
            }
            if (known(e->window))
                if (const unsigned field = fieldFor(e->atom))
                    mark(e->window, field);
            return;
        }
        default:
            return;
        }
    }

    X11WindowMirror* owner_;
    std::function<ScreenSpace()> space_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    WindowAtoms atoms_;
    std::optional<WindowFetcher> fetcher_;
    QSocketNotifier* notifier_ = nullptr;
    WindowStack stack_;
    StackChanges changes_;
    // A read under way: its requests sent, its replies travelling while the event loop runs.
    struct Flight {
        enum class Stage { lists, windows, parents } stage = Stage::lists;
        xcb_get_input_focus_cookie_t fence{};
        StackChanges changes;
        WindowFetcher::ListCookies lists;
        std::vector<WindowFetcher::Pending> windows;
        WindowFetcher::Walk walk;
        std::vector<xcb_query_tree_cookie_t> parents;
    };
    std::optional<Flight> flight_;
    EventStamps overtaken_;
    bool drainCut_ = false;
    bool rescan_ = false;
    bool pumping_ = false;
    bool deferred_ = false;
    std::function<void()> watcher_;
    bool announcing_ = false;
    std::vector<WindowEntry> entries_;
    ScreenSpace entriesSpace_{QRect(), 1.0};
    EntryCache entryCache_;
    bool entriesValid_ = false;
};

X11WindowMirror::X11WindowMirror(std::function<ScreenSpace()> space, const char* display, QObject* parent)
    : QObject(parent), space_(std::move(space)), display_(display ? display : "") {
    // The second connection and the first scan of every window wait for the event loop's first
    // turn, so the strip goes on screen before them; a reader before that starts the mirror itself.
    QTimer::singleShot(0, this, [this] { engine(); });
}

X11WindowMirror::Engine& X11WindowMirror::engine() const {
    if (!engine_) {
        // Started from a const reader: the mirror itself is never a const object.
        auto* self = const_cast<X11WindowMirror*>(this);
        engine_ = std::make_unique<Engine>(self, space_, display_.empty() ? nullptr : display_.c_str());
    }
    return *engine_;
}

X11WindowMirror::~X11WindowMirror() = default;

void X11WindowMirror::update() const { engine().pump(); }

bool X11WindowMirror::isConnected() const { return engine().connected(); }

std::optional<std::vector<WindowEntry>> X11WindowMirror::onScreenWindows() const {
    engine().pump();
    if (!engine().connected())
        return std::nullopt;
    return engine().entries();
}

bool X11WindowMirror::windowExists(std::uint32_t number) const {
    engine().pump();
    return engine().connected() && engine().exists(number);
}

bool X11WindowMirror::watchChanges(std::function<void()> changed) {
    engine().watch(std::move(changed));
    return true;
}

std::vector<std::uint32_t> X11WindowMirror::windowsOf(std::int32_t pid) const {
    engine().pump();
    const auto windows = engine().stack().windowsOf(pid);
    return {windows.begin(), windows.end()};
}

std::optional<QRectF> X11WindowMirror::frameOf(std::uint32_t window) const {
    engine().pump();
    const auto& windows = engine().stack().windows;
    const auto found = windows.find(window);
    if (found == windows.end() || engine().stack().isOurs(found->second))
        return std::nullopt;
    return engine().space().toTopLeft(found->second.frameRect());
}

std::optional<X11WindowMirror::Placement> X11WindowMirror::placementOf(std::uint32_t window) const {
    const auto& windows = engine().stack().windows;
    const auto found = windows.find(window);
    const auto served = engine().servedInsideOf(window);
    if (found == windows.end() || !served)
        return std::nullopt;
    // All from the served list, as its reader placed things by it: frame extents read since would
    // not match the position it gave.
    const auto [corner, framed] = *served;
    const MirroredWindow& w = found->second;
    const bool managed = engine().stack().mode == WindowStack::Mode::managed;
    return Placement{framed || managed ? corner : corner + QPoint(w.border, w.border)};
}

std::optional<QString> X11WindowMirror::titleOf(std::uint32_t window) const {
    engine().pump();
    const auto& windows = engine().stack().windows;
    const auto found = windows.find(window);
    if (found == windows.end() || engine().stack().isOurs(found->second))
        return std::nullopt;
    return found->second.title();
}

} // namespace velmora::x11
