/*
 * Turns hot-key combinations into key grabs on the X root window and the resulting root key events
 * into handler calls. Registering translates the key and modifiers to X values, grabs the lock-key
 * variants and records what was taken, so that later releases undo exactly that. The event filter
 * matches root presses against those records, drops repeats by per-key stroke state and passes the
 * id to the installed handler. When the keyboard reports a mapping change, the same records drive
 * a new round of grabs with the current modifier bits.
 */
#include "platform/x11/keyboard/X11HotKeyService.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

namespace velmora::x11 {

namespace {
// Waits until the server has carried out our requests: what we release is free for others on return.
void sync(xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
} // namespace

X11HotKeyService::X11HotKeyService(X11Keyboard& keyboard, QObject* parent) : QObject(parent), keyboard_(keyboard) {
    connect(&keyboard_, &X11Keyboard::mappingChanged, this, &X11HotKeyService::regrab);
    if (keyboard_.connection())
        qGuiApp->installNativeEventFilter(this);
}

// The removal of the filter depends on the same connection test as its installation. The ungrabs
// are merely queued, so the final sync is what makes the combinations free when the destructor
// returns.
X11HotKeyService::~X11HotKeyService() {
    if (!keyboard_.connection())
        return;
    qGuiApp->removeNativeEventFilter(this);
    for (const auto& [ref, r] : registrations_)
        ungrab(r.keycode, r.held);
    sync(keyboard_.connection());
}

// There is one handler slot: a second call replaces the first handler, whose ref then no longer
// matches in removeHandler and is ignored there.
std::optional<HotKeyService::Ref> X11HotKeyService::installHandler(Handler handler, void* userData) {
    handler_ = handler;
    userData_ = userData;
    handlerRef_ = nextRef_++;
    return handlerRef_;
}

void X11HotKeyService::removeHandler(Ref handler) {
    if (handlerRef_ != handler)
        return;
    handler_ = nullptr;
    userData_ = nullptr;
    handlerRef_.reset();
}

std::optional<HotKeyService::Ref> X11HotKeyService::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                   HotKeyID id) {
    // Clamping comes before the narrowing cast because 0x10000 would wrap to 0, a valid key code;
    // the range test below then refuses it.
    const auto keycode = xKeycodeFor(static_cast<std::uint16_t>(std::min<std::uint32_t>(keyCode, 0xffff)));
    if (!keyboard_.connection() || keyCode > 0xffff || !keycode)
        return std::nullopt;
    const std::uint16_t xModifiers = xModifiersFor(modifiers, keyboard_.modifiers());
    // Our own second grab of a combination would not fail on the server but would take the first
    // registration's presses and drop its grab on release: the system refuses it, as for any other holder.
    for (const auto& [ref, r] : registrations_)
        if (r.keycode == *keycode && r.xModifiers == xModifiers)
            return std::nullopt;
    auto held = grab(*keycode, variants(xModifiers));
    if (!held)
        return std::nullopt;
    const Ref ref = nextRef_++;
    registrations_[ref] = {id, modifiers, *keycode, xModifiers, std::move(*held)};
    return ref;
}

// An unknown ref is ignored. Stroke state goes too: the release of a key still held may find no
// registration, and a keycode left in down_ would make the next registration's first press look
// like a repeat.
void X11HotKeyService::unregisterHotKey(Ref ref) {
    auto it = registrations_.find(ref);
    if (it == registrations_.end())
        return;
    ungrab(it->second.keycode, it->second.held);
    down_.erase(it->second.keycode);
    releasedAt_.erase(it->second.keycode);
    registrations_.erase(it);
    sync(keyboard_.connection());
}

// With Shift and Super as 0x41 and NumLock on 0x10, the sets are 0x41, 0x43, 0x51 and 0x53. If the
// combination already contains the NumLock bit, the last two would be duplicates and are left out.
// regrab compares the result with held, so the order must stay stable.
std::vector<std::uint16_t> X11HotKeyService::variants(std::uint16_t xModifiers) const {
    const std::uint16_t numLock = keyboard_.modifiers().numLock;
    std::vector<std::uint16_t> sets{xModifiers, static_cast<std::uint16_t>(xModifiers | kXLock)};
    if (numLock && !(xModifiers & numLock)) {
        sets.push_back(xModifiers | numLock);
        sets.push_back(xModifiers | numLock | kXLock);
    }
    return sets;
}

std::optional<std::vector<std::uint16_t>> X11HotKeyService::grab(xcb_keycode_t keycode,
                                                                 const std::vector<std::uint16_t>& sets) {
    xcb_connection_t* c = keyboard_.connection();
    std::vector<xcb_void_cookie_t> cookies;
    // Owner events are off (the 0), so a grabbed press is reported on the root even when one of
    // our windows has the focus; nativeEventFilter relies on that. The requests go out together
    // before the first check waits for the server.
    for (std::uint16_t set : sets)
        cookies.push_back(xcb_grab_key_checked(c, 0, keyboard_.root(), set, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    std::vector<std::uint16_t> taken;
    bool refused = false;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        // A null result means the grab was accepted. Checking continues after a refusal, because
        // taken must name each grab that has to be undone.
        if (xcb_generic_error_t* error = xcb_request_check(c, cookies[i])) {
            refused = true;
            free(error);
        } else {
            taken.push_back(sets[i]);
        }
    }
    if (!refused)
        return taken;
    ungrab(keycode, taken);
    sync(c);
    return std::nullopt;
}

// These requests are just queued; the callers sync or flush afterwards.
void X11HotKeyService::ungrab(xcb_keycode_t keycode, const std::vector<std::uint16_t>& sets) {
    for (std::uint16_t set : sets)
        xcb_ungrab_key(keyboard_.connection(), keycode, keyboard_.root(), set);
}

void X11HotKeyService::regrab() {
    xcb_connection_t* c = keyboard_.connection();
    if (!c)
        return;
    // Nobody can take a combination between our release and our new grab while the server is ours.
    xcb_grab_server(c);
    for (auto& [ref, r] : registrations_) {
        const std::uint16_t xModifiers = xModifiersFor(r.modifiers, keyboard_.modifiers());
        std::vector<std::uint16_t> sets = variants(xModifiers);
        // A layout switch that moves no modifier leaves the grabs alone. The sets are compared as
        // well because NumLock can move while xModifiers stays the same.
        if (xModifiers == r.xModifiers && sets == r.held)
            continue;
        // The old sets go first: they may overlap the new ones, and releasing them afterwards
        // would drop fresh grabs.
        ungrab(r.keycode, r.held);
        r.xModifiers = xModifiers;
        if (auto held = grab(r.keycode, sets)) {
            r.held = std::move(*held);
        } else {
            // Another client holds one of the new lock variants. Keep what can be had: the combination
            // still fires with the other lock states.
            r.held.clear();
            // After a partial result held differs from sets, so the next mapping change tries the
            // full list again.
            for (std::uint16_t set : sets)
                if (auto one = grab(r.keycode, {set}))
                    r.held.push_back(set);
            qWarning("velmora: hot key %u is only partly available after a keyboard change", r.id.id);
        }
    }
    xcb_ungrab_server(c);
    // Without the flush the ungrab could sit in the output buffer while other clients stay
    // blocked.
    xcb_flush(c);
}

bool X11HotKeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = generic->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* event = reinterpret_cast<const xcb_key_press_event_t*>(generic);
    if (event->event != keyboard_.root())
        return false;
    const std::uint16_t mods = combinationModifiers(event->state, keyboard_.modifiers());
    const Registration* match = nullptr;
    // A release matches on the keycode alone, since the modifiers may have been let go before the
    // key and its state no longer shows them.
    for (const auto& [ref, r] : registrations_)
        if (r.keycode == event->detail && (type == XCB_KEY_RELEASE || r.xModifiers == mods))
            match = &r;
    if (!match)
        return false;
    if (type == XCB_KEY_RELEASE) {
        down_.erase(event->detail);
        releasedAt_[event->detail] = event->time;
        return true;
    }
    // A held key repeats: the server sends either presses alone or a release and a press with the same
    // time. The hot key fires once per stroke.
    const bool repeat = !down_.insert(event->detail).second ||
                        (releasedAt_.contains(event->detail) && releasedAt_[event->detail] == event->time);
    // For example, a release and a press both at time 5000 are a repeat, although the release
    // emptied down_; a press at 5080 fires.
    if (!repeat)
        dispatch(match->id);
    return true;
}

// Runs inside the event filter, and the event pointer is valid just for the call. Without a
// handler the press is still swallowed.
void X11HotKeyService::dispatch(const HotKeyID& id) {
    if (!handler_)
        return;
    const HotKeyEvent event{id};
    handler_(&event, userData_);
}

} // namespace velmora::x11
