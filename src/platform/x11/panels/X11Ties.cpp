#include "platform/x11/panels/X11Ties.h"

#include "platform/x11/session/X11Connection.h"
#include "platform/x11/panels/X11Panel.h"
#include "platform/x11/windows/X11WindowMirror.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

// Requests about foreign windows may fail at any time: the window can be destroyed between our
// learning of it and our request reaching the server. Replies are checked; errors of requests
// without a reply reach Qt's error handler, which only logs them.

namespace velmora::x11 {

namespace {

constexpr std::uint32_t parentEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
constexpr std::uint32_t clientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

X11Ties::X11Ties(const X11WindowMirror& mirror) : mirror_(mirror) {
    root_ = rootWindow();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Ties::~X11Ties() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<std::uint32_t> X11Ties::topLevelOf(std::uint32_t client) const {
    xcb_connection_t* c = connection();
    // X ids use the low 29 bits: anything else names a window of another kind (a Wayland one).
    if (!c || !root_ || !client || (client & 0xe0000000u))
        return std::nullopt;
    std::uint32_t window = client;
    // Frames nest a few levels at most; the bound keeps a broken tree from holding us.
    for (int depth = 0; depth < 16; ++depth) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return std::nullopt;
        const std::uint32_t parent = tree->parent;
        std::free(tree);
        if (parent == root_)
            return window;
        if (parent == XCB_NONE)
            return std::nullopt;
        window = parent;
    }
    return std::nullopt;
}

QPoint X11Ties::clientOffset(std::uint32_t client, std::uint32_t parent) const {
    xcb_connection_t* c = connection();
    if (!c || client == parent)
        return {};
    auto* reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, client, parent, 0, 0), nullptr);
    if (!reply)
        return {};
    const QPoint offset(reply->dst_x, reply->dst_y);
    std::free(reply);
    return offset;
}

QPoint X11Ties::parentOrigin(std::uint32_t client, std::uint32_t parent, QPoint clientOffset) const {
    // From the list the tracking read: the frame we are given was computed from the same place,
    // so the offset inside the parent comes out right even while the window keeps moving.
    if (const auto placement = mirror_.placementOf(client))
        return placement->inside - clientOffset;
    return originNow(parent);
}

QPoint X11Ties::originNow(std::uint32_t parent) const {
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    auto* reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, parent, root_, 0, 0), nullptr);
    if (!reply)
        return {};
    const QPoint origin(reply->dst_x, reply->dst_y);
    std::free(reply);
    return origin;
}

X11Ties::Rider* X11Ties::find(X11Panel* panel) {
    const auto it =
        std::find_if(riders_.begin(), riders_.end(), [panel](const Rider& r) { return r.panel == panel; });
    return it == riders_.end() ? nullptr : &*it;
}

X11Ties::Rider* X11Ties::findWindow(std::uint32_t window) {
    const auto it = std::find_if(riders_.begin(), riders_.end(),
                                 [window](const Rider& r) { return r.panel->nativeId() == window; });
    return it == riders_.end() ? nullptr : &*it;
}

bool X11Ties::watched(std::uint32_t parent) const {
    return std::any_of(riders_.begin(), riders_.end(),
                       [parent](const Rider& r) { return r.parent == parent; });
}

void X11Ties::select(std::uint32_t window, std::uint32_t mask) const {
    // Nothing of Qt's selects events on other clients' windows: this mask is ours alone.
    if (xcb_connection_t* c = connection())
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

void X11Ties::ride(X11Panel* panel, std::uint32_t parent, std::uint32_t client) {
    leave(panel);
    if (!watched(parent))
        select(parent, parentEvents);
    if (client != parent &&
        std::none_of(riders_.begin(), riders_.end(), [client](const Rider& r) { return r.client == client; }))
        select(client, clientEvents);
    riders_.push_back({panel, parent, client, nextOrder_++, QSize()});
}

void X11Ties::leave(X11Panel* panel) {
    const Rider* rider = find(panel);
    if (!rider)
        return;
    const std::uint32_t parent = rider->parent;
    const std::uint32_t client = rider->client;
    std::erase_if(riders_, [panel](const Rider& r) { return r.panel == panel; });
    if (!watched(parent))
        select(parent, 0);
    if (client != parent &&
        std::none_of(riders_.begin(), riders_.end(), [client](const Rider& r) { return r.client == client; }))
        select(client, 0);
}

void X11Ties::forget(X11Panel* panel) {
    leave(panel);
    std::erase(lostPanels_, panel);
}

void X11Ties::raise(X11Panel* panel) {
    if (Rider* rider = find(panel)) {
        rider->order = nextOrder_++;
        restack(rider->parent);
    }
}

void X11Ties::restack(std::uint32_t parent) {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    std::vector<const Rider*> ours;
    for (const Rider& r : riders_)
        if (r.parent == parent && r.panel->nativeId() && r.panel->isVisible())
            ours.push_back(&r);
    if (ours.empty())
        return;
    std::sort(ours.begin(), ours.end(), [](const Rider* a, const Rider* b) { return a->order < b->order; });
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree); // bottom to top
    const int count = xcb_query_tree_children_length(tree);
    bool inOrder = count >= static_cast<int>(ours.size());
    for (std::size_t i = 0; inOrder && i < ours.size(); ++i)
        inOrder = children[count - static_cast<int>(ours.size()) + static_cast<int>(i)] ==
                  ours[i]->panel->nativeId();
    std::free(tree);
    if (inOrder)
        return;
    // Raising each to the top of its siblings, lowest first, leaves them in order above the rest.
    for (const Rider* r : ours) {
        const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, r->panel->nativeId(), XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    }
    xcb_flush(c);
}

void X11Ties::restackSoon(std::uint32_t parent) {
    if (std::find(pendingRestack_.begin(), pendingRestack_.end(), parent) != pendingRestack_.end())
        return;
    pendingRestack_.push_back(parent);
    if (pendingRestack_.size() > 1)
        return;
    // After the events of this turn: a window manager often restacks several children at once.
    // A child of the frame that moved or changed may hold the window's own area (a window manager
    // sets a new frame up in steps), so where that area lies inside is read again too.
    QTimer::singleShot(0, this, [this] {
        const std::vector<std::uint32_t> parents = std::move(pendingRestack_);
        pendingRestack_.clear();
        for (std::uint32_t p : parents) {
            restack(p);
            std::vector<X11Panel*> inside;
            for (const Rider& r : riders_)
                if (r.parent == p && r.client != p)
                    inside.push_back(r.panel);
            for (X11Panel* panel : inside)
                panel->parentResized();
        }
    });
}

void X11Ties::lost(std::uint32_t window) {
    // The server destroys our window along with its parent. Each rider of that parent is made
    // again, after this event, where its window now lives (or free, until the tracking decides).
    std::vector<X11Panel*> panels;
    for (const Rider& r : riders_)
        if (r.parent == window || r.panel->nativeId() == window)
            panels.push_back(r.panel);
    for (X11Panel* p : panels)
        leave(p);
    if (panels.empty())
        return;
    // A panel deleted before then forgets itself here (forget), so only live ones are rebuilt.
    const bool scheduled = !lostPanels_.empty();
    lostPanels_.insert(lostPanels_.end(), panels.begin(), panels.end());
    if (!scheduled)
        QTimer::singleShot(0, this, [this] {
            const std::vector<X11Panel*> list = std::move(lostPanels_);
            lostPanels_.clear();
            for (X11Panel* p : list)
                p->nativeLost();
        });
}

void X11Ties::reframed(std::uint32_t client) {
    std::vector<X11Panel*> panels;
    for (const Rider& r : riders_)
        if (r.client == client)
            panels.push_back(r.panel);
    for (X11Panel* p : panels)
        p->reattach();
}

bool X11Ties::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || riders_.empty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (watched(e->window) || findWindow(e->window))
            lost(e->window);
        return false;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (e->event == e->window && std::any_of(riders_.begin(), riders_.end(),
                                                 [e](const Rider& r) { return r.client == e->window; })) {
            // A window manager framed the window anew, or let it go.
            const std::uint32_t client = e->window;
            QTimer::singleShot(0, this, [this, client] { reframed(client); });
        } else if (watched(e->event) && !findWindow(e->window)) {
            restackSoon(e->event);
        }
        return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->event == e->window) {
            // The parent itself: a new size may come with new decoration, which moves the
            // window's own area inside it. Moves alone change nothing inside. The client placed
            // anew inside its frame (a window manager framing it) moves its area too; the
            // window manager's synthetic notices of frame moves do not.
            const QSize size(e->width, e->height);
            const bool synthetic = (event->response_type & 0x80) != 0;
            std::vector<X11Panel*> resized;
            for (Rider& r : riders_)
                if (r.parent == e->window && r.parentSize != size) {
                    r.parentSize = size;
                    resized.push_back(r.panel);
                } else if (!synthetic && r.client == e->window && r.client != r.parent) {
                    resized.push_back(r.panel);
                }
            for (X11Panel* p : resized)
                p->parentResized();
            return false;
        }
        if (watched(e->event) && !findWindow(e->window))
            restackSoon(e->event);
        return false;
    }
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (e->event != e->window && watched(e->event) && !findWindow(e->window))
            restackSoon(e->event);
        return false;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        if (e->event != e->window && watched(e->event) && !findWindow(e->window))
            restackSoon(e->event);
        return false;
    }
    default:
        return false;
    }
}

} // namespace velmora::x11
