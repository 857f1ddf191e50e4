#include "platform/x11/panels/X11Stacking.h"

#include "platform/x11/session/X11Connection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>

namespace velmora::x11 {

X11Stacking::X11Stacking() {
    xcb_connection_t* c = connection();
    root_ = rootWindow();
    if (!c || !root_)
        return;
    addEventMask(c, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Stacking::~X11Stacking() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

X11Stacking::Entry* X11Stacking::find(QWindow* window) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [window](const Entry& e) { return e.window == window; });
    return it == entries_.end() ? nullptr : &*it;
}

void X11Stacking::add(QWindow* window, int level, bool firm) {
    if (find(window))
        return;
    entries_.push_back({window, level, nextOrder_++, firm});
    // Into the overlay before it maps: moving a mapped window unmaps it for a moment, which drops
    // its keyboard grab and focus.
    if (firm && !overlay_.compositorRunning()) {
        window->create(); // the native window, not yet shown, so that it can move
        enterOverlay(entries_.back());
    }
}

void X11Stacking::remove(QWindow* window) {
    if (Entry* e = find(window); e && e->inOverlay)
        leaveOverlay(*e);
    std::erase_if(entries_, [window](const Entry& e) { return e.window == window; });
    settleOverlayLater();
}

void X11Stacking::hidden(QWindow* window) {
    if (Entry* e = find(window); e && e->inOverlay)
        settleOverlayLater();
}

void X11Stacking::enterOverlay(Entry& entry) {
    const std::uint32_t overlay = overlay_.acquire();
    if (overlay && reparentInPlace(entry, overlay))
        entry.inOverlay = true;
}

void X11Stacking::leaveOverlay(Entry& entry) {
    entry.inOverlay = false;
    reparentInPlace(entry, root_);
}

bool X11Stacking::reparentInPlace(const Entry& entry, std::uint32_t parent) {
    xcb_connection_t* c = connection();
    if (!c || !entry.window->handle())
        return false;
    const auto id = static_cast<std::uint32_t>(entry.window->winId());
    // The overlay lies where the root does: the window keeps its place on screen either way.
    std::int16_t x = 0;
    std::int16_t y = 0;
    if (auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr)) {
        x = geometry->x;
        y = geometry->y;
        std::free(geometry);
    }
    xcb_reparent_window(c, id, parent, x, y);
    xcb_flush(c);
    return true;
}

void X11Stacking::settleOverlay() {
    const bool use = !overlay_.compositorRunning() && firmShown();
    bool moved = false;
    for (Entry& e : entries_) {
        if (use && e.firm && !e.inOverlay) {
            enterOverlay(e);
            moved = true;
        } else if (!use && e.inOverlay) {
            leaveOverlay(e);
            moved = true;
        }
    }
    if (!use)
        overlay_.release();
    if (moved)
        restack();
}

void X11Stacking::settleOverlayLater() {
    // Within a turn a cover may close while the next one is being made: decide once it is over.
    if (settlePending_)
        return;
    settlePending_ = true;
    QTimer::singleShot(0, this, [this] {
        settlePending_ = false;
        settleOverlay();
    });
}

void X11Stacking::setLevel(QWindow* window, int level) {
    if (Entry* e = find(window)) {
        e->level = level;
        restack();
    }
}

void X11Stacking::bringToFront(QWindow* window) {
    if (Entry* e = find(window)) {
        e->order = nextOrder_++;
        restack();
    }
}

std::vector<std::uint32_t> X11Stacking::wantedOrder() const {
    std::vector<const Entry*> shown;
    for (const Entry& e : entries_)
        if (e.window->isVisible() && e.window->handle())
            shown.push_back(&e);
    std::sort(shown.begin(), shown.end(), [](const Entry* a, const Entry* b) {
        return a->level != b->level ? a->level < b->level : a->order < b->order;
    });
    std::vector<std::uint32_t> ids;
    for (const Entry* e : shown)
        ids.push_back(static_cast<std::uint32_t>(e->window->winId()));
    return ids;
}

void X11Stacking::restack() {
    xcb_connection_t* c = connection();
    if (!c || !root_)
        return;
    const std::vector<std::uint32_t> wanted = wantedOrder();
    if (wanted.empty())
        return;
    // Each parent's top children must be ours, in order; the overlay itself is no rival.
    std::vector<std::uint32_t> onRoot;
    std::vector<std::uint32_t> inOverlay;
    for (std::uint32_t id : wanted) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) {
            return e.window->handle() && static_cast<std::uint32_t>(e.window->winId()) == id;
        });
        (it != entries_.end() && it->inOverlay ? inOverlay : onRoot).push_back(id);
    }
    const std::uint32_t overlay = overlay_.window();
    if (!onTop(c, root_, onRoot, overlay) || (overlay && !onTop(c, overlay, inOverlay, 0)))
        raiseInOrder(c, wanted);
}

bool X11Stacking::onTop(xcb_connection_t* c, std::uint32_t parent, const std::vector<std::uint32_t>& wanted,
                        std::uint32_t skip) {
    if (wanted.empty())
        return true;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree)
        return true;
    const xcb_window_t* first = xcb_query_tree_children(tree); // bottom to top
    std::vector<std::uint32_t> children(first, first + xcb_query_tree_children_length(tree));
    std::free(tree);
    std::erase(children, skip);
    return children.size() >= wanted.size() &&
           std::equal(wanted.begin(), wanted.end(), children.end() - wanted.size());
}

void X11Stacking::raiseNow() {
    xcb_connection_t* c = connection();
    if (!c || !root_)
        return;
    if (const std::vector<std::uint32_t> wanted = wantedOrder(); !wanted.empty())
        raiseInOrder(c, wanted);
}

void X11Stacking::raiseInOrder(xcb_connection_t* c, const std::vector<std::uint32_t>& wanted) {
    ++restacks_;
    // Raising each window to the very top, lowest first, leaves them in order above all others.
    for (std::uint32_t id : wanted) {
        const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
    xcb_flush(c);
}

bool X11Stacking::firmShown() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const Entry& e) { return e.firm && e.window->isVisible() && e.window->handle(); });
}

bool X11Stacking::firmExposed() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) {
        return e.firm && !e.inOverlay && e.window->isVisible() && e.window->handle();
    });
}

void X11Stacking::firmRestack() {
    if (firmTurnHeld_) {
        firmDirty_ = true;
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - firmBurstStart_ >= 1000) {
        firmBurstStart_ = now;
        firmBurst_ = 0;
    }
    // The event that told us may be the first of many read in this turn: raise at once, then hold
    // until the turn is over (or, in a fight, for a millisecond).
    raiseNow();
    firmTurnHeld_ = true;
    const int hold = ++firmBurst_ > 1000 ? 1 : 0;
    QTimer::singleShot(hold, Qt::PreciseTimer, this, [this] {
        firmTurnHeld_ = false;
        if (firmDirty_) {
            firmDirty_ = false;
            restack();
        }
    });
}

bool X11Stacking::isOurs(std::uint32_t xid) const {
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && static_cast<std::uint32_t>(w->winId()) == xid)
            return true;
    return false;
}

void X11Stacking::scheduleRestack() {
    if (pending_)
        return;
    pending_ = true;
    // Another client fighting for the top would otherwise turn this into a busy loop.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - burstStart_ > 1000) {
        burstStart_ = now;
        burst_ = 0;
    }
    const int delay = ++burst_ > 30 ? 250 : 0;
    QTimer::singleShot(delay, this, [this] {
        pending_ = false;
        restack();
    });
}

namespace {

// The window a structure event reports on and the one whose children it concerns.
template <typename Event>
std::pair<std::uint32_t, std::uint32_t> eventAndWindow(const xcb_generic_event_t* generic) {
    const auto* event = reinterpret_cast<const Event*>(generic);
    return {event->event, event->window};
}

} // namespace

bool X11Stacking::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (overlay_.compositorChanged(event)) {
        // A compositor paints over the overlay's children: out before it draws, in once it left.
        settleOverlay();
        return false;
    }
    if (entries_.empty())
        return false;
    std::pair<std::uint32_t, std::uint32_t> parentAndWindow;
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY:
        parentAndWindow = eventAndWindow<xcb_configure_notify_event_t>(event);
        break;
    case XCB_MAP_NOTIFY:
        parentAndWindow = eventAndWindow<xcb_map_notify_event_t>(event);
        break;
    case XCB_CIRCULATE_NOTIFY:
        parentAndWindow = eventAndWindow<xcb_circulate_notify_event_t>(event);
        break;
    case XCB_REPARENT_NOTIFY:
        parentAndWindow = eventAndWindow<xcb_reparent_notify_event_t>(event);
        break;
    default:
        return false;
    }
    const auto [parent, window] = parentAndWindow;
    // Only the stacking of root's children matters, and only when someone else moved.
    if (parent == root_ && !isOurs(window)) {
        if (firmExposed())
            firmRestack();
        else
            scheduleRestack();
    }
    return false;
}

} // namespace velmora::x11
