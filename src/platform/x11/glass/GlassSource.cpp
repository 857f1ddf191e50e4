/*
 * Keeps glass panels in step with the windows beneath them. X events arrive in nativeEventFilter,
 * which updates the watched windows and the cached stacks, then calls touched to mark the surfaces
 * that read the changed area. schedule turns those marks into one single-shot timer; tick
 * refreshes the surfaces that are due and sets their next deadline from the processor time spent.
 * Coordinates belong to a space: 0 stands for the root window, another id for a window whose
 * children glass rides among. The capture exists only once start has created it.
 */
#include "platform/x11/glass/GlassSource.h"

#include "platform/x11/glass/GlassSurface.h"
#include "platform/x11/session/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <cstdlib>
#include <ctime>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace velmora::x11 {

namespace {

// Drawing reported by a window is re-armed this soon, whether or not glass lies over it.
constexpr qint64 kRearmInterval = (1000 + GlassSource::kMaxRefreshesPerSecond - 1) / GlassSource::kMaxRefreshesPerSecond;

// The processor time this thread has used, in milliseconds: what a refresh costs, whatever else
// the machine is busy with.
double threadCpuMs() {
    // Time spent waiting for a server reply does not count, since this clock runs only while the
    // thread does.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// X gives the outer corner but the size without the border, which lies on both sides: a width of
// 100 with a border of 2 becomes 104.
QRect outerRect(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, std::uint16_t border) {
    return {x, y, width + 2 * border, height + 2 * border};
}

} // namespace

// The timer fires once and is set again by schedule, so nothing wakes while no work is due.
// Deadlines are milliseconds on clock_, which must run before the first is compared.
GlassSource::GlassSource() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &GlassSource::tick);
    clock_.start();
}

// The filter is in place only in the running state, and the application object may be gone before
// this one.
GlassSource::~GlassSource() {
    if (state_ == State::running && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Tries once; later calls repeat the outcome. The state is failed from the outset, so an early
// return leaves it that way and no later call tries again.
bool GlassSource::start() {
    if (state_ != State::idle)
        return state_ == State::running;
    state_ = State::failed;
    xcb_connection_t* c = connection();
    root_ = rootWindow();
    if (!c || !root_)
        return false;
    capture_ = std::make_unique<glass::GlassCapture>(c, root_);
    capture_->setRootless(rootless_);
    if (!capture_->start())
        return false;
    // Without DAMAGE the glass still follows windows that move, map and restack, not their drawing.
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage && damage->present) {
        // DAMAGE wants its version agreed before other requests. damageEvent_ is set only when
        // that worked, and track creates damage objects only when it is set.
        if (auto* version = xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr)) {
            damageEvent_ = damage->first_event;
            std::free(version);
        }
    }
    // Root's event mask is shared with Qt and the stacking: add to it, never replace it.
    // The root's own size changes with the screens; the connection's setup block does not follow.
    if (auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, root_), nullptr)) {
        screen_ = QRect(0, 0, geometry->width, geometry->height);
        std::free(geometry);
    }
    addEventMask(c, root_,
                 XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                     XCB_EVENT_MASK_PROPERTY_CHANGE);
    QCoreApplication::instance()->installNativeEventFilter(this);
    state_ = State::running;
    // Listing comes after the event mask is set: a window mapped in between is then reported as
    // well, and track ignores one it already knows.
    for (const glass::Layer& layer : stack())
        track(layer.window, layer.rect);
    xcb_flush(c);
    return true;
}

// winId would create a native window for a QWindow that has none yet, so the handle is tested
// first.
bool GlassSource::isOurs(std::uint32_t window) const {
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && std::uint32_t(w->winId()) == window)
            return true;
    return false;
}

// The surface is added first because schedule does nothing while surfaces_ is empty.
void GlassSource::attach(GlassSurface* surface) {
    surfaces_.push_back(surface);
    start();
    unpark(surface->inside());
    if (!reported_.empty())
        schedule();
}

void GlassSource::detach(GlassSurface* surface) { std::erase(surfaces_, surface); }

QRect GlassSource::screenRect() { return start() ? screen_ : QRect(); }

// Needs capture_, which start creates. The list is built again only after restacked(0), so a burst
// of events costs one query at the next read.
const std::vector<glass::Layer>& GlassSource::stack() {
    if (!stackKnown_) {
        stack_ = capture_->stack([this](std::uint32_t w) { return isOurs(w); });
        stackKnown_ = true;
    }
    return stack_;
}

void GlassSource::restacked(std::uint32_t inside) {
    if (!inside) {
        stackKnown_ = false;
    } else if (const auto it = insides_.find(inside); it != insides_.end()) {
        it->second.stackKnown = false;
    }
}

// Cuts the request to the screen and tells in `area` what was kept: 100 pixels wanted from x = -20
// become 80 from x = 0. After a failed start `area` is empty.
QImage GlassSource::read(const QRect& wanted, QRect* area) {
    *area = QRect();
    if (!start())
        return {};
    *area = wanted.intersected(screen_);
    return capture_->read(*area, stack());
}

// Nothing is cut here: an area reaching outside its space is refused whole, so the caller must
// clip beforehand.
bool GlassSource::read(const QRect& area, QImage& target, QPoint at, std::uint32_t inside) {
    if (!start() || !areaOf(inside).contains(area))
        return false;
    const std::vector<glass::Layer>* layers = stackOf(inside);
    return layers && capture_->read(area, *layers, target, at, inside != 0);
}

const std::uint8_t* GlassSource::readInPlace(const QRect& area, qsizetype* stride, std::uint32_t inside) {
    if (!start() || !areaOf(inside).contains(area))
        return nullptr;
    const std::vector<glass::Layer>* layers = stackOf(inside);
    return layers ? capture_->readInPlace(area, *layers, stride) : nullptr;
}

// In the space's own coordinates, starting at 0, 0. An unknown or unreadable window gives an empty
// rectangle, which contains nothing, so the reads that check it fail.
QRect GlassSource::areaOf(std::uint32_t inside) {
    if (!inside)
        return screenRect();
    const auto it = insides_.find(inside);
    return it != insides_.end() && it->second.readable ? it->second.rect : QRect();
}

const std::vector<glass::Layer>* GlassSource::stackOf(std::uint32_t inside) {
    if (!inside)
        return &stack();
    const auto it = insides_.find(inside);
    if (it == insides_.end() || !it->second.readable)
        return nullptr;
    Inside& space = it->second;
    if (!space.stackKnown) {
        space.stack = capture_->stack(inside, [this](std::uint32_t w) { return isOurs(w); });
        space.stackKnown = true;
    }
    return &space.stack;
}

bool GlassSource::hasGlassIn(std::uint32_t inside) const {
    return std::any_of(surfaces_.begin(), surfaces_.end(),
                       [inside](GlassSurface* s) { return s->inside() == inside; });
}

// Moving a report back to reported_ lets tick clear it on the server; until then the window stays
// quiet however much it draws.
void GlassSource::unpark(std::uint32_t inside) {
    for (auto it = parked_.begin(); it != parked_.end();) {
        if (it->second == inside) {
            reported_.insert(*it);
            it = parked_.erase(it);
        } else {
            ++it;
        }
    }
    if (!reported_.empty())
        schedule();
}

void GlassSource::enter(std::uint32_t parent) {
    unpark(parent);
    if (!parent || insides_.count(parent) || !start())
        return;
    // The entry is made before the geometry is known, so a failed attempt is remembered and not
    // repeated until dropInside removes it.
    Inside& space = insides_[parent];
    xcb_connection_t* c = connection();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr);
    // A window gone before we came stays unreadable: its glass shows frost until it is placed anew.
    if (!geometry)
        return;
    space.rect = QRect(0, 0, geometry->width, geometry->height);
    std::free(geometry);
    space.readable = capture_->redirectChildren(parent);
    if (!space.readable)
        return;
    // stackOf returns null unless `readable` is set, so this dereference relies on the check just
    // above.
    for (const glass::Layer& layer : *stackOf(parent))
        track(layer.window, layer.rect, parent);
    xcb_flush(c);
}

// The departing surface must be detached or have changed its `inside` before this call, or
// hasGlassIn still counts it and the space is kept.
void GlassSource::leave(std::uint32_t parent) {
    if (!insides_.count(parent) || hasGlassIn(parent))
        return;
    dropInside(parent, true);
}

// `redirected` is false when the window itself was destroyed, as there is then nothing to undo on
// the server.
void GlassSource::dropInside(std::uint32_t parent, bool redirected) {
    const auto it = insides_.find(parent);
    if (it == insides_.end())
        return;
    // untrack erases from watched_, so the children are gathered first instead of being removed
    // while looping over it.
    std::vector<std::uint32_t> children;
    for (const auto& [window, watched] : watched_)
        if (watched.inside == parent)
            children.push_back(window);
    for (std::uint32_t child : children) {
        untrack(child);
        capture_->forget(child);
    }
    if (redirected && it->second.readable)
        capture_->unredirectChildren(parent);
    insides_.erase(it);
    if (xcb_connection_t* c = connection())
        xcb_flush(c);
}

// 0 is a real answer, the root space, so callers test the optional and not the number. Empty means
// a window that is not followed as a parent.
std::optional<std::uint32_t> GlassSource::spaceOf(std::uint32_t window) const {
    if (window == root_)
        return 0u;
    if (insides_.count(window))
        return window;
    return std::nullopt;
}

void GlassSource::requestRefresh(GlassSurface* surface) {
    surface->markStale();
    schedule();
}

// Aims the timer at the earliest of the re-arming time, if reports wait, and the deadlines of
// stale surfaces on show. Hidden ones stay stale without waking it.
void GlassSource::schedule() {
    if (surfaces_.empty() || state_ != State::running)
        return;
    const qint64 now = clock_.elapsed();
    qint64 next = reported_.empty() ? std::numeric_limits<qint64>::max() : rearmAt_;
    for (GlassSurface* surface : surfaces_)
        if (surface->isStale() && surface->isShown())
            next = std::min(next, surface->notBefore());
    if (next == std::numeric_limits<qint64>::max())
        return;
    const int wait = int(std::clamp<qint64>(next - now, 0, kLongestIntervalMs));
    // A timer due sooner is left alone, as tick calls this again for the rest. With 10 ms left, a
    // new wait of 16 changes nothing, but one of 5 restarts it.
    if (timer_.isActive() && timer_.remainingTime() <= wait)
        return;
    timer_.start(wait);
}

void GlassSource::tick() {
    xcb_connection_t* c = connection();
    if (!c)
        return;
    qint64 now = clock_.elapsed();
    // Re-arm before reading: drawing that lands after this is reported again, none is lost.
    if (!reported_.empty() && now >= rearmAt_) {
        // Subtracting empties the damage, so the server reports the next drawing. Where no glass
        // rides, the report is parked instead: left unanswered, it keeps that window from sending
        // more.
        for (const auto& [damage, inside] : reported_) {
            if (hasGlassIn(inside))
                xcb_discard_reply(c, xcb_damage_subtract_checked(c, damage, XCB_NONE, XCB_NONE).sequence);
            else
                parked_[damage] = inside;
        }
        reported_.clear();
        rearmAt_ = now + kRearmInterval;
    }
    // Should a refresh attach or detach surfaces, the copy keeps the loop valid, and each pointer
    // is looked up in the live list before use.
    const std::vector<GlassSurface*> surfaces = surfaces_;
    for (GlassSurface* surface : surfaces) {
        if (std::find(surfaces_.begin(), surfaces_.end(), surface) == surfaces_.end() || !surface->isStale() ||
            !surface->isShown() || surface->notBefore() > now)
            continue;
        const double began = threadCpuMs();
        surface->refreshChanged();
        const double cost = threadCpuMs() - began;
        now = clock_.elapsed();
        // The rest grows with the cost: were kCoreShare 0.1, 3 ms of work would ask for 30 ms,
        // then held between the surface's own minimum and kLongestIntervalMs.
        const qint64 wait = std::clamp<qint64>(qint64(cost / kCoreShare), surface->minInterval(), kLongestIntervalMs);
        surface->setNotBefore(now + wait);
    }
    xcb_flush(c);
    schedule();
}

// Without DAMAGE the window is still recorded, with damage 0, so that its moves and its closing
// are followed.
void GlassSource::track(std::uint32_t window, const QRect& rect, std::uint32_t inside) {
    if (watched_.count(window))
        return;
    std::uint32_t damage = 0;
    xcb_connection_t* c = connection();
    if (damageEvent_ && c) {
        damage = xcb_generate_id(c);
        // Reported once when drawing starts, then quiet until re-armed: a window that draws a
        // thousand times between two refreshes costs one event.
        xcb_discard_reply(
            c, xcb_damage_create_checked(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY).sequence);
    }
    watched_[window] = {damage, rect, inside};
}

void GlassSource::untrack(std::uint32_t window) {
    auto it = watched_.find(window);
    if (it == watched_.end())
        return;
    // The id must leave both lists, or tick would later subtract a damage object that no longer
    // exists. If the window is already gone the request fails, and that error is discarded.
    if (xcb_connection_t* c = connection(); c && it->second.damage) {
        xcb_discard_reply(c, xcb_damage_destroy_checked(c, it->second.damage).sequence);
        reported_.erase(it->second.damage);
        parked_.erase(it->second.damage);
    }
    watched_.erase(it);
}

void GlassSource::touched(const QRect& rect, std::uint32_t inside) {
    for (GlassSurface* surface : surfaces_) {
        if (surface->inside() != inside)
            continue;
        const QRect read = surface->readArea();
        // A surface that has read nothing has no picture to patch, so it becomes stale as a whole;
        // the others are told just the changed rectangle.
        if (read.isEmpty()) {
            if (surface->panelRect().intersects(rect))
                surface->markStale();
        } else if (read.intersects(rect)) {
            surface->markChanged(rect);
        }
    }
    schedule();
}

bool GlassSource::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || state_ != State::running)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client and is not part of the type.
    const std::uint8_t type = event->response_type & 0x7f;
    if (damageEvent_ && type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        // Until re-armed, later drawing anywhere in the window goes unreported: treat the whole
        // window as changed, not only the first part drawn.
        auto it = watched_.find(e->drawable);
        // A report can still be on its way when untrack has forgotten its window. It then counts
        // for the root space, with the geometry the event carries.
        reported_[e->damage] = it != watched_.end() ? it->second.inside : 0;
        if (it != watched_.end())
            touched(it->second.rect, it->second.inside);
        else
            touched(QRect(e->geometry.x, e->geometry.y, e->geometry.width, e->geometry.height));
        return true;
    }
    switch (type) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (e->window == root_) {
            screen_ = QRect(0, 0, e->width, e->height);
            touched(screen_);
            break;
        }
        // A window glass rides in changed size: its decoration may have moved its children.
        if (auto it = insides_.find(e->window); it != insides_.end()) {
            const QRect rect(0, 0, e->width, e->height);
            // The rectangle starts at 0, 0 wherever the window stands, so a plain move compares
            // equal and costs no redraw here.
            if (rect != it->second.rect) {
                it->second.rect = rect;
                it->second.stackKnown = false;
                // This rectangle runs from -32768 to 32766 both ways, nearly the whole range of X
                // coordinates, so touched meets the surfaces of the space wherever they lie.
                touched(QRect(-32768, -32768, 65535, 65535), e->window);
            }
        }
        // The same window may also be a child in a followed space, where its old and new places
        // matter too.
        childEvent(type, event);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (insides_.count(e->window)) {
            // Its children went with it; the glass riding there is made anew where the window is.
            dropInside(e->window, false);
            touched(QRect(-32768, -32768, 65535, 65535), e->window);
        }
        childEvent(type, event);
        break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // A window glass rides in was hidden or shown (minimised, another desktop): its children
        // are named again rather than trusted to have kept their pictures.
        const std::uint32_t window = type == XCB_MAP_NOTIFY
                                         ? reinterpret_cast<const xcb_map_notify_event_t*>(event)->window
                                         : reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
        if (insides_.count(window)) {
            for (const auto& [child, watched] : watched_)
                if (watched.inside == window)
                    capture_->dropPixmap(child);
            restacked(window);
            touched(QRect(-32768, -32768, 65535, 65535), window);
        }
        childEvent(type, event);
        break;
    }
    case XCB_REPARENT_NOTIFY:
        childEvent(type, event);
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (e->window == root_ && capture_->isBackgroundAtom(e->atom)) {
            capture_->backgroundChanged();
            touched(QRect(-32768, -32768, 65535, 65535));
        }
        break;
    }
    default:
        break;
    }
    return false;
}

// Handles what a parent is told about its children. e->event is the window the event was selected
// on, and spaceOf turns it into a space; when it equals e->window, the window is reporting on
// itself and the case ends.
void GlassSource::childEvent(std::uint8_t type, const void* event) {
    switch (type) {
    case XCB_MAP_NOTIFY: {
        const auto* e = static_cast<const xcb_map_notify_event_t*>(event);
        const auto space = spaceOf(e->event);
        if (!space || e->event == e->window)
            break;
        // Our own windows alter the stacking too, so the list is marked before isOurs ends the
        // case.
        restacked(*space);
        if (isOurs(e->window))
            break;
        xcb_connection_t* c = connection();
        if (auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, e->window), nullptr)) {
            const QRect rect = outerRect(g->x, g->y, g->width, g->height, g->border_width);
            std::free(g);
            track(e->window, rect, *space);
            touched(rect, *space);
        }
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* e = static_cast<const xcb_unmap_notify_event_t*>(event);
        const auto space = spaceOf(e->event);
        if (!space || e->event == e->window)
            break;
        restacked(*space);
        capture_->dropPixmap(e->window);
        if (auto it = watched_.find(e->window); it != watched_.end()) {
            // Copied, because untrack erases the entry that holds it.
            const QRect rect = it->second.rect;
            untrack(e->window);
            touched(rect, *space);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = static_cast<const xcb_destroy_notify_event_t*>(event);
        const auto space = spaceOf(e->event);
        if (!space || e->event == e->window)
            break;
        restacked(*space);
        // A mapped window is unmapped before it is destroyed, so the unmap case has already marked
        // its area; only the records are left to clear.
        untrack(e->window);
        capture_->forget(e->window);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = static_cast<const xcb_reparent_notify_event_t*>(event);
        const auto space = spaceOf(e->event);
        if (!space || e->event == e->window)
            break;
        restacked(*space);
        capture_->dropPixmap(e->window);
        // Reported by the old parent and the new one alike: it is watched where it now lives.
        if (e->parent != e->event) {
            // The new parent's report needs no tracking: the server maps a reparented window again
            // if it was mapped, and the map case then watches it.
            if (auto it = watched_.find(e->window); it != watched_.end()) {
                const QRect rect = it->second.rect;
                untrack(e->window);
                touched(rect, *space);
            }
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = static_cast<const xcb_configure_notify_event_t*>(event);
        const auto space = spaceOf(e->event);
        if (!space || e->event == e->window)
            break;
        restacked(*space);
        // Moves, resizes and restacking change what lies beneath without any drawing.
        if (auto it = watched_.find(e->window); it != watched_.end()) {
            const QRect before = it->second.rect;
            it->second.rect = outerRect(e->x, e->y, e->width, e->height, e->border_width);
            // A resized window gets a new pixmap from the server, so the old one no longer shows
            // its content; a plain move keeps it.
            if (before.size() != it->second.rect.size())
                capture_->dropPixmap(e->window);
            // Both places change: a window moved from x = 100 to x = 400 uncovers what lay under
            // the first and covers the second.
            touched(before, *space);
            touched(it->second.rect, *space);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace velmora::x11
