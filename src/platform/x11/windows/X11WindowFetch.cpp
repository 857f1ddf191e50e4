/*
 * Turns X server replies into the window stack: which windows there are, their order, their facts
 * and the frame around each client. A read goes from the root's lists through adopt, which settles
 * the windows and their order, to a set of field bits per window, then to requests and replies for
 * those fields, and last to a climb up the tree that finds each client's frame. The ask and take
 * methods are the two halves of each stage, so the cookies from one half belong to exactly one
 * call of the other. The stack's mode decides which requests are sent and how replies are
 * understood, so it has to stay the same from asking to taking.
 */
#include "platform/x11/windows/X11WindowFetch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <unistd.h>
#include <unordered_set>

namespace velmora::x11 {

namespace {

// xcb hands out replies from malloc and leaves freeing them to the caller, hence std::free as the
// deleter.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A failed request gives a null reply, which becomes an empty pointer here; unique_ptr does not
// call its deleter for null.
template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

// Titles longer than this are cut: enough for any real title, and a client cannot make us copy
// megabytes on every change.
constexpr std::uint32_t titleLongs = 16 * 1024;
// GetProperty counts lengths in 32-bit units, so this admits 65,536 window ids, or 256 KiB; a
// longer list is cut there.
constexpr std::uint32_t listLongs = 64 * 1024;
constexpr std::uint32_t smallLongs = 1024;

// One property value as the server returned it; `present` is false when the window has none.
struct Property {
    // Kept apart from `present`: no reply at all makes takeWindows treat the window as gone, while
    // a reply without a value only means that the property is not set.
    bool replied = false;
    bool present = false;
    xcb_atom_t type = XCB_NONE;
    QByteArray bytes;
    std::vector<std::uint32_t> words; // the value as 32-bit items, when its format is 32

    // Waits for the reply if it is not in yet. With no place given for an error, xcb discards it,
    // and the caller sees only `replied` left false.
    static Property read(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
        Property p;
        auto reply = own(xcb_get_property_reply(c, cookie, nullptr));
        if (!reply)
            return p;
        p.replied = true;
        p.type = reply->type;
        // A property of another type than the one asked for still counts as present, but the
        // server sends no value with it, so bytes and words stay empty.
        p.present = reply->type != XCB_NONE;
        const int length = xcb_get_property_value_length(reply.get());
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
        if (length > 0 && data)
            p.bytes = QByteArray(data, length);
        // The length is in bytes and xcb packs 32-bit items in four bytes each: 12 bytes give 3
        // words. Other formats leave `words` empty, so callers that need numbers fall back to
        // their defaults.
        if (reply->format == 32 && length >= 4) {
            p.words.resize(static_cast<std::size_t>(length) / 4);
            std::memcpy(p.words.data(), data, p.words.size() * 4);
        }
        return p;
    }
};

// None never matches, even when the property itself holds a zero.
bool contains(std::span<const std::uint32_t> words, xcb_atom_t atom) {
    return atom != XCB_NONE && std::find(words.begin(), words.end(), atom) != words.end();
}

} // namespace

// Selects no events on the root itself. A caller that wants to hear of list changes made during
// the scan has to select them before calling, as Engine does.
void WindowFetcher::scan(WindowStack& stack, bool watch) {
    auto cookie = [&](xcb_window_t w, xcb_atom_t atom, xcb_atom_t type, std::uint32_t longs) {
        return xcb_get_property(connection_, 0, w, atom, type, 0, longs);
    };
    const auto checkCookie = cookie(root_, atoms_.netSupportingWmCheck, XCB_ATOM_WINDOW, 1);
    const auto stackingCookie = cookie(root_, atoms_.netClientListStacking, XCB_ATOM_WINDOW, listLongs);
    const auto clientsCookie = cookie(root_, atoms_.netClientList, XCB_ATOM_WINDOW, listLongs);
    const auto desktopCookie = cookie(root_, atoms_.netCurrentDesktop, XCB_ATOM_CARDINAL, 1);
    // Needed only without a window manager, but which case holds is not known until the check
    // window is read; asking then would cost one more round trip.
    const auto treeCookie = xcb_query_tree(connection_, root_);

    const Property check = Property::read(connection_, checkCookie);
    const Property stacking = Property::read(connection_, stackingCookie);
    const Property clients = Property::read(connection_, clientsCookie);
    const Property desktop = Property::read(connection_, desktopCookie);
    // Taken in both modes, so the reply does not stay queued on the connection.
    auto tree = own(xcb_query_tree_reply(connection_, treeCookie, nullptr));

    // A window manager proves it runs by a check window that names itself; the root's property
    // alone may be left over from one that has exited.
    xcb_window_t wm = check.words.empty() ? XCB_NONE : check.words.front();
    if (wm != XCB_NONE) {
        // Asked for before the window is read again: if it is destroyed before that read, the read
        // fails, and if later, an event tells of it.
        if (watch) {
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(connection_, wm, XCB_CW_EVENT_MASK, &mask);
        }
        // This read needs a round trip of its own, since its window id comes out of the first
        // reply. If the root names window 70, window 70 must also name 70; anything else, or no
        // reply, means no window manager.
        const Property self = Property::read(connection_, cookie(wm, atoms_.netSupportingWmCheck, XCB_ATOM_WINDOW, 1));
        if (self.words.empty() || self.words.front() != wm)
            wm = XCB_NONE;
    }

    // With the stack emptied, adopt finds each listed window new and has all its fields read.
    stack.windows.clear();
    stack.clientOfFrame.clear();
    stack.order.clear();
    stack.wmCheck = wm;
    // Set before adopt and readWindows run, as both branch on the mode.
    stack.mode = wm != XCB_NONE ? WindowStack::Mode::managed : WindowStack::Mode::unmanaged;
    stack.currentDesktop = desktop.words.empty() ? 0 : desktop.words.front();

    std::vector<xcb_window_t> list;
    if (stack.mode == WindowStack::Mode::managed) {
        // Without a stacking list, the mapping-order list is the best order there is.
        const Property& source = stacking.present ? stacking : clients;
        list.assign(source.words.begin(), source.words.end());
    } else if (tree) {
        // QueryTree lists children from bottom to top, as the stacking property does, so the last
        // item of `order` is the topmost window in either mode. If the tree request failed, the
        // list stays empty and so does the stack.
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        list.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    std::unordered_map<xcb_window_t, unsigned> fields;
    adopt(stack, list, fields, watch);
    readWindows(stack, fields);
}

// Makes the stack's windows follow `list`. Windows already known keep their facts; new ones get an
// entry holding little more than their id, with the bits in `fields` that have the rest read, so a
// read must follow.
void WindowFetcher::adopt(WindowStack& stack, const std::vector<xcb_window_t>& list,
                          std::unordered_map<xcb_window_t, unsigned>& fields, bool watch) {
    stack.order.clear();
    std::unordered_set<xcb_window_t> seen;
    for (xcb_window_t w : list) {
        // The first place a window appears in counts: 5, 0, 7, 5 becomes the order 5, 7.
        if (w == XCB_NONE || !seen.insert(w).second)
            continue; // a list with duplicates or holes is still a list
        stack.order.push_back(w);
        if (stack.windows.contains(w))
            continue;
        MirroredWindow& mirrored = stack.windows[w];
        mirrored.id = w;
        // A root child has nothing around it, so it is its own frame and needs no climb.
        if (stack.mode == WindowStack::Mode::unmanaged)
            mirrored.frame = w;
        // Added to the bits already there. Field::all is 2047 and Field::watch 2048, so a watched
        // new window gets 4095.
        fields[w] |= Field::all | (watch ? Field::watch : 0u);
    }
    if (stack.mode == WindowStack::Mode::managed) {
        // Clients that left the list are no longer managed: forget them.
        std::vector<xcb_window_t> gone;
        // Ids are gathered first, so the map is not changed while the loop walks it.
        for (const auto& [id, w] : stack.windows)
            if (!seen.contains(id))
                gone.push_back(id);
        for (xcb_window_t id : gone)
            stack.remove(id);
    }
}

// Reads in one blocking call what the ask and take halves spread over several turns. The lists are
// taken before the limit is applied, so that new clients count towards it: with 100 windows due
// and a limit of 64, 64 are read and 36 returned. The caller has to put those into its next
// changes, or they stay unread.
std::unordered_map<xcb_window_t, unsigned>
WindowFetcher::refresh(WindowStack& stack, const StackChanges& changes, bool watch, std::size_t windowLimit) {
    const ListCookies lists = askLists(changes);
    std::unordered_map<xcb_window_t, unsigned> fields = takeLists(stack, changes, lists, watch);
    std::unordered_map<xcb_window_t, unsigned> later = keepAtMost(fields, windowLimit);
    readWindows(stack, fields);
    return later;
}

// Sends without flushing. Waiting for a reply flushes by itself, but a caller that only polls has
// to flush first.
WindowFetcher::ListCookies WindowFetcher::askLists(const StackChanges& changes) {
    ListCookies cookies;
    // The flags travel with the cookies, so takeLists waits only for replies that were really
    // asked for.
    cookies.stacking = changes.stacking;
    cookies.currentDesktop = changes.currentDesktop;
    if (changes.stacking) {
        cookies.stackingList = xcb_get_property(connection_, 0, root_, atoms_.netClientListStacking,
                                                XCB_ATOM_WINDOW, 0, listLongs);
        cookies.clientList =
            xcb_get_property(connection_, 0, root_, atoms_.netClientList, XCB_ATOM_WINDOW, 0, listLongs);
    }
    if (changes.currentDesktop)
        cookies.desktop =
            xcb_get_property(connection_, 0, root_, atoms_.netCurrentDesktop, XCB_ATOM_CARDINAL, 0, 1);
    return cookies;
}

std::unordered_map<xcb_window_t, unsigned> WindowFetcher::takeLists(WindowStack& stack,
                                                                    const StackChanges& changes,
                                                                    const ListCookies& cookies, bool watch) {
    std::unordered_map<xcb_window_t, unsigned> fields;
    // A window may have been removed since its change was noted; its bits are dropped here.
    for (const auto& [w, f] : changes.windows)
        if (stack.windows.contains(w))
            fields[w] |= f;

    if (cookies.stacking) {
        // Both replies are read though only one list is used, so that neither stays queued.
        const Property stacking = Property::read(connection_, cookies.stackingList);
        const Property clients = Property::read(connection_, cookies.clientList);
        const Property& source = stacking.present ? stacking : clients;
        // Runs after the changed windows are in `fields`, so new clients join them in the same
        // round.
        adopt(stack, std::vector<xcb_window_t>(source.words.begin(), source.words.end()), fields, watch);
    }
    if (cookies.currentDesktop) {
        const Property desktop = Property::read(connection_, cookies.desktop);
        stack.currentDesktop = desktop.words.empty() ? 0 : desktop.words.front();
    }
    return fields;
}

// Which windows stay follows the map's own iteration order, so no window has priority over
// another.
std::unordered_map<xcb_window_t, unsigned>
WindowFetcher::keepAtMost(std::unordered_map<xcb_window_t, unsigned>& fields, std::size_t limit) {
    std::unordered_map<xcb_window_t, unsigned> later;
    if (fields.size() > limit) {
        // Clients still missing their first read stay out of the entries until it is done.
        auto it = fields.begin();
        // Reached only when `limit` is below the size, so the iterator stays in range and the
        // default SIZE_MAX never gets to the cast.
        std::advance(it, static_cast<std::ptrdiff_t>(limit));
        later.insert(it, fields.end());
        fields.erase(it, fields.end());
    }
    return later;
}

// Asks the server and waits, leaving the stack alone. A lost connection also gives false.
bool WindowFetcher::exists(xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    auto reply = own(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), &error));
    std::free(error);
    return reply != nullptr;
}

void WindowFetcher::readWindows(WindowStack& stack,
                                const std::unordered_map<xcb_window_t, unsigned>& fields) {
    // No event is taken in between: nothing can overtake these replies.
    Walk walk = takeWindows(stack, askWindows(stack, fields), nullptr);
    // Each pass climbs one level. For a client inside B inside A inside the root, the three passes
    // find B, then A, then the root, and A becomes the frame. The depth limit in takeParents makes
    // the loop end.
    while (!walk.empty())
        walk = takeParents(stack, walk, askParents(walk), nullptr, nullptr);
}

// Sends every request and waits for none. Each Pending keeps its field bits, because takeWindows
// goes by them to know which cookies are real.
std::vector<WindowFetcher::Pending>
WindowFetcher::askWindows(const WindowStack& stack,
                          const std::unordered_map<xcb_window_t, unsigned>& fields) {
    const bool managed = stack.mode == WindowStack::Mode::managed;
    auto property = [&](xcb_window_t w, xcb_atom_t atom, xcb_atom_t type, std::uint32_t longs) {
        return xcb_get_property(connection_, 0, w, atom, type, 0, longs);
    };

    std::vector<Pending> pending;
    pending.reserve(fields.size());
    for (const auto& [w, f] : fields) {
        Pending p;
        p.window = w;
        p.fields = f;
        if (f & Field::watch) {
            // Root children need only property events of their own: their moves and mapping reach
            // the caller through SubstructureNotify on the root.
            const std::uint32_t mask = managed ? clientEvents : rootChildEvents;
            xcb_change_window_attributes(connection_, w, XCB_CW_EVENT_MASK, &mask);
        }
        if (f & Field::attributes)
            p.attributes = xcb_get_window_attributes(connection_, w);
        if (f & Field::geometry) {
            // Geometry is relative to the parent, which for a client is usually its frame.
            // Translating the client's origin to the root gives its place on the screen, while the
            // size still comes from here.
            p.geometry = xcb_get_geometry(connection_, w);
            if (managed)
                p.translate = xcb_translate_coordinates(connection_, w, root_, 0, 0);
        }
        if (f & Field::title) {
            // Any type is accepted because titles come in more than one encoding; decodeTitle is
            // given the type that was found.
            p.netName = property(w, atoms_.netWmName, XCB_GET_PROPERTY_TYPE_ANY, titleLongs);
            p.wmName = property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, titleLongs);
        }
        if (f & Field::windowClass)
            p.windowClass = property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, smallLongs);
        if (f & Field::pid)
            p.pid = property(w, atoms_.netWmPid, XCB_ATOM_CARDINAL, 1);
        if (f & Field::state)
            p.state = property(w, atoms_.netWmState, XCB_ATOM_ATOM, smallLongs);
        if (f & Field::desktop)
            p.desktop = property(w, atoms_.netWmDesktop, XCB_ATOM_CARDINAL, 1);
        if (f & Field::opacity)
            p.opacity = property(w, atoms_.netWmWindowOpacity, XCB_ATOM_CARDINAL, 1);
        if (f & Field::type)
            p.type = property(w, atoms_.netWmWindowType, XCB_ATOM_ATOM, smallLongs);
        if (f & Field::extents)
            p.extents = property(w, atoms_.netFrameExtents, XCB_ATOM_CARDINAL, 4);
        pending.push_back(p);
    }
    return pending;
}

// Waits for the replies still travelling and writes them into the stack. A reply missing for any
// of the window's fields is enough to count it as gone, except that the older title property is
// not checked.
WindowFetcher::Walk WindowFetcher::takeWindows(WindowStack& stack, const std::vector<Pending>& pending,
                                               const EventStamps* overtaken) {
    const bool managed = stack.mode == WindowStack::Mode::managed;
    // Without a window manager, events tell a root child's shape and mapping themselves: such an
    // event handled since the request was answered is newer than the reply, which must not undo it.
    auto newer = [&](xcb_window_t w, unsigned facts, std::uint32_t sent) {
        // With a window manager every reply is applied, since events there only mark a client to
        // be read again.
        return !managed && overtaken && overtaken->newer(w, facts, sent);
    };
    std::vector<xcb_window_t> vanished;
    Walk needParents;
    for (const Pending& p : pending) {
        // Every reply is collected even for a window found gone, so none is left queued.
        bool gone = false;
        // The window may have left the stack after its requests were sent. Its replies are then
        // decoded into this throwaway object, which keeps the code below the same for both cases.
        MirroredWindow scratch;
        const auto found = stack.windows.find(p.window);
        MirroredWindow& w = found != stack.windows.end() ? found->second : scratch;

        if (p.fields & Field::attributes) {
            auto reply = own(xcb_get_window_attributes_reply(connection_, p.attributes, nullptr));
            if (reply) {
                // Tested apart from override-redirect, because an unmap event tells the visibility
                // but not the other.
                if (!newer(p.window, EventStamps::visibility, p.attributes.sequence))
                    w.viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
                if (!newer(p.window, EventStamps::overrideRedirect, p.attributes.sequence))
                    w.overrideRedirect = reply->override_redirect != 0;
                // A window's class is fixed when it is created, so no event can be newer than
                // this.
                w.inputOnly = reply->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
            } else {
                gone = true;
            }
        }
        if (p.fields & Field::geometry) {
            auto geometry = own(xcb_get_geometry_reply(connection_, p.geometry, nullptr));
            if (managed) {
                // Taken before either result is judged, so a failed geometry does not leave this
                // reply behind.
                auto translated = own(xcb_translate_coordinates_reply(connection_, p.translate, nullptr));
                if (geometry && translated)
                    w.area = QRect(translated->dst_x, translated->dst_y, geometry->width, geometry->height);
                else
                    gone = true;
            } else if (geometry && newer(p.window, EventStamps::shape, p.geometry.sequence)) {
                // Still there; its shape is the newer one an event told.
            } else if (geometry) {
                // X places a window by the outer corner of its border but gives its size without
                // it. A window of 100 by 50 at 10, 20 with a border of 2 becomes an area of 104 by
                // 54 at 10, 20.
                const int border = 2 * geometry->border_width;
                w.area = QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
                w.border = geometry->border_width;
            } else {
                gone = true;
            }
        }
        if (p.fields & Field::title) {
            const Property net = Property::read(connection_, p.netName);
            const Property old = Property::read(connection_, p.wmName);
            gone = gone || !net.replied;
            // No property gives nullopt, so it stays distinct from a title that is set but empty.
            w.netName = net.present ? std::optional(decodeTitle(net.bytes, net.type, atoms_)) : std::nullopt;
            w.wmName = old.present ? std::optional(decodeTitle(old.bytes, old.type, atoms_)) : std::nullopt;
        }
        if (p.fields & Field::windowClass) {
            const Property cls = Property::read(connection_, p.windowClass);
            gone = gone || !cls.replied;
            w.windowClass = decodeClass(cls.bytes);
        }
        if (p.fields & Field::pid) {
            const Property pid = Property::read(connection_, p.pid);
            gone = gone || !pid.replied;
            w.pid = decodePid(pid.words);
            // Our own windows are known by their ids; any other window giving our process id is
            // lying, and must not pass for ours where windows are told apart by process.
            if (w.pid == ::getpid())
                w.pid = 0;
        }
        // The process name only stands in for a missing class name. It depends on both fields, so
        // it is worked out after both blocks above and again when either is read.
        if (p.fields & (Field::pid | Field::windowClass))
            w.processName = w.windowClass.className.isEmpty() ? processName(w.pid) : QString();
        if (p.fields & Field::state) {
            const Property state = Property::read(connection_, p.state);
            gone = gone || !state.replied;
            // The property lists the states in force, so an atom that is absent, or a property
            // that is not set, clears its flag.
            w.hidden = contains(state.words, atoms_.netWmStateHidden);
            w.above = contains(state.words, atoms_.netWmStateAbove);
            w.below = contains(state.words, atoms_.netWmStateBelow);
            w.sticky = contains(state.words, atoms_.netWmStateSticky);
        }
        if (p.fields & Field::desktop) {
            const Property desktop = Property::read(connection_, p.desktop);
            gone = gone || !desktop.replied;
            // A window that names no desktop counts as being on all of them, not on desktop 0.
            w.desktop = desktop.words.empty() ? allDesktops : desktop.words.front();
        }
        if (p.fields & Field::opacity) {
            const Property opacity = Property::read(connection_, p.opacity);
            gone = gone || !opacity.replied;
            w.alpha = decodeOpacity(opacity.words);
        }
        if (p.fields & Field::type) {
            const Property type = Property::read(connection_, p.type);
            gone = gone || !type.replied;
            w.types.assign(type.words.begin(), type.words.end());
        }
        // The layer mixes types and states. When only one of them was read again, the other comes
        // from what the window already holds.
        if (p.fields & (Field::type | Field::state))
            w.layer = layerFor(w.types, w.above, w.below, atoms_);
        if (p.fields & Field::extents) {
            const Property extents = Property::read(connection_, p.extents);
            gone = gone || !extents.replied;
            // All four values count or none does: a property with three gives 0 on each side. The
            // cut is made while the value is unsigned, so 4294967295 becomes 4096 and not -1.
            auto at = [&](std::size_t i) {
                // A frame wider than the screen is a broken property, not a frame.
                return extents.words.size() == 4 ? static_cast<int>(std::min<std::uint32_t>(extents.words[i], 4096)) : 0;
            };
            // The property's order is left, right, top, bottom.
            w.extentLeft = at(0);
            w.extentRight = at(1);
            w.extentTop = at(2);
            w.extentBottom = at(3);
        }
        // A climb carries the earlier of the attributes and geometry requests, so that a frame
        // event after either one counts as newer in takeParents. Field::parent therefore has to be
        // asked together with both.
        if (gone) {
            vanished.push_back(p.window);
        } else if (managed && (p.fields & Field::parent)) {
            // Walk up from the client to the child of the root that holds it, one level per round
            // for all clients at once. Window managers nest a client two or three levels deep.
            needParents.push_back(
                {p.window, p.window, 0, std::min(p.attributes.sequence, p.geometry.sequence)});
        }
    }
    for (xcb_window_t w : vanished)
        stack.remove(w);
    return needParents;
}

// The cookies keep the order of `walk`, as takeParents pairs the two by index.
std::vector<xcb_query_tree_cookie_t> WindowFetcher::askParents(const Walk& walk) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(walk.size());
    for (const Climb& climb : walk)
        cookies.push_back(xcb_query_tree(connection_, climb.current));
    return cookies;
}

WindowFetcher::Walk WindowFetcher::takeParents(WindowStack& stack, const Walk& walk,
                                               const std::vector<xcb_query_tree_cookie_t>& cookies,
                                               const EventStamps* overtaken,
                                               std::vector<xcb_window_t>* stale) {
    Walk next;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        // Taken before the client is looked up, so the reply is used up even when the client has
        // left the stack meanwhile.
        auto reply = own(xcb_query_tree_reply(connection_, cookies[i], nullptr));
        const Climb& climb = walk[i];
        const auto found = stack.windows.find(climb.client);
        if (!reply || found == stack.windows.end())
            continue;
        // A root window has no parent, so None also ends the climb.
        if (reply->parent == root_ || reply->parent == XCB_NONE) {
            // A client directly under the root becomes its own frame. It is never stale, since its
            // own events could be matched to it by id all along.
            stack.setFrame(found->second, climb.current);
            // The frame's events before now could not be told to be this client's: one since its
            // position and mapping were read means those are old.
            if (overtaken && stale && climb.current != climb.client &&
                overtaken->newer(climb.current, EventStamps::anything, climb.since))
                stale->push_back(climb.client);
        } else if (climb.depth + 1 < 8) { // deeper than any window manager nests: a broken tree
            // Depths run from 0 to 7, so a client costs at most eight tree queries; one still
            // short of the root then is dropped with no frame set here. `since` passes on
            // unchanged, because it belongs to the client's read and not to the climb.
            next.push_back({climb.client, reply->parent, climb.depth + 1, climb.since});
        }
    }
    return next;
}

} // namespace velmora::x11
