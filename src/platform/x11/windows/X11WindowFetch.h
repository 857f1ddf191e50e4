#pragma once

// Reads the window stack from the X server. Every read is pipelined: all requests of a round are
// sent before the first reply is awaited, so a round costs one round trip however many windows
// it covers.

#include "platform/x11/windows/X11EventStamps.h"
#include "platform/x11/windows/X11WindowProperties.h"
#include "platform/x11/windows/X11WindowStack.h"

#include <cstdint>
#include <unordered_map>
#include <xcb/xcb.h>

namespace velmora::x11 {

// The facts of a window that can be read again on their own.
namespace Field {
enum : unsigned {
    attributes = 1u << 0, // viewable, override-redirect, input-only
    geometry = 1u << 1,
    parent = 1u << 2, // which child of the root holds it
    title = 1u << 3,
    windowClass = 1u << 4,
    pid = 1u << 5,
    state = 1u << 6,
    desktop = 1u << 7,
    opacity = 1u << 8,
    type = 1u << 9,
    extents = 1u << 10,
    all = (1u << 11) - 1,
    // Not a fact: ask for the window's events before reading it, so no change can slip between.
    watch = 1u << 11,
};
} // namespace Field

// What has changed since the last read.
struct StackChanges {
    bool stacking = false;       // the client list or the stacking order
    bool currentDesktop = false;
    std::unordered_map<xcb_window_t, unsigned> windows; // window -> Field bits
    bool empty() const { return !stacking && !currentDesktop && windows.empty(); }
};

class WindowFetcher {
public:
    WindowFetcher(xcb_connection_t* connection, xcb_window_t root, const WindowAtoms& atoms)
        : connection_(connection), root_(root), atoms_(atoms) {}

    // Reads the whole stack afresh: whether a window manager runs, its client list or the root's
    // children, and every fact of every window. With `watch`, also asks for the events that keep
    // the stack current.
    void scan(WindowStack& stack, bool watch);
    // Re-reads what `changes` names. Clients new to the stacking list are read whole, clients
    // gone from it are forgotten, and windows that no longer exist are removed. At most
    // `windowLimit` windows are read; the others are returned, to be read in a later round (a
    // round waits for its replies, and a thousand new windows at once must not hold the caller).
    std::unordered_map<xcb_window_t, unsigned> refresh(WindowStack& stack, const StackChanges& changes, bool watch,
                                                       std::size_t windowLimit = SIZE_MAX);
    // The window exists on the server (one round trip).
    bool exists(xcb_window_t window);

    // refresh in halves, for a caller that serves its event loop while the replies travel: each
    // ask* sends requests and returns at once; its take* reads the replies (waiting only for those
    // not in yet) and applies them.
    struct Pending {
        xcb_window_t window = XCB_NONE;
        unsigned fields = 0;
        xcb_get_window_attributes_cookie_t attributes{};
        xcb_get_geometry_cookie_t geometry{};
        xcb_translate_coordinates_cookie_t translate{};
        xcb_get_property_cookie_t netName{}, wmName{}, windowClass{}, pid{}, state{}, desktop{}, opacity{},
            type{}, extents{};
    };
    struct ListCookies {
        bool stacking = false;
        bool currentDesktop = false;
        xcb_get_property_cookie_t stackingList{}, clientList{}, desktop{};
    };
    // Clients on their way up to the child of the root that holds them.
    struct Climb {
        xcb_window_t client = XCB_NONE;
        xcb_window_t current = XCB_NONE; // the ancestor reached
        int depth = 0;
        std::uint32_t since = 0; // the request that read the client's position and mapping
    };
    using Walk = std::vector<Climb>;

    ListCookies askLists(const StackChanges& changes);
    // The windows to read: those `changes` names that are still known, and clients new to the list.
    std::unordered_map<xcb_window_t, unsigned> takeLists(WindowStack& stack, const StackChanges& changes,
                                                         const ListCookies& cookies, bool watch);
    std::vector<Pending> askWindows(const WindowStack& stack,
                                    const std::unordered_map<xcb_window_t, unsigned>& fields);
    // Windows found gone are removed; returns the clients whose frame is still to be found.
    // `overtaken`: the events handled since the requests were sent, whose news a reply keeps.
    Walk takeWindows(WindowStack& stack, const std::vector<Pending>& pending, const EventStamps* overtaken);
    std::vector<xcb_query_tree_cookie_t> askParents(const Walk& walk);
    // One level up for every client; returns those that are not yet at the root's child. A client
    // whose frame had an event since the client was read is added to `stale`, to be read again.
    Walk takeParents(WindowStack& stack, const Walk& walk,
                     const std::vector<xcb_query_tree_cookie_t>& cookies, const EventStamps* overtaken,
                     std::vector<xcb_window_t>* stale);
    // Keeps at most `limit` of `fields` and returns the rest.
    static std::unordered_map<xcb_window_t, unsigned>
    keepAtMost(std::unordered_map<xcb_window_t, unsigned>& fields, std::size_t limit);

    // The events asked of a client window (with a window manager) and of a root child (without).
    static constexpr std::uint32_t clientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    static constexpr std::uint32_t rootChildEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;

private:
    void readWindows(WindowStack& stack, const std::unordered_map<xcb_window_t, unsigned>& fields);
    void adopt(WindowStack& stack, const std::vector<xcb_window_t>& list, std::unordered_map<xcb_window_t, unsigned>& fields,
               bool watch);

    xcb_connection_t* connection_;
    xcb_window_t root_;
    WindowAtoms atoms_;
};

} // namespace velmora::x11
