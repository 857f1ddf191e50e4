/*
 * Composes the pixels of a screen area from the server-side pixmaps of the windows in it. start()
 * has to succeed first, since until then stack() comes back empty and both reads refuse. A caller
 * then takes a list of layers from stack() and hands it to readInPlace() or read(), which cut it
 * into visible parts, fetch each part's pixels and, in read(), lay them over a painted background.
 * Pixmap names, class answers and the wallpaper id are cached between calls, so forget(),
 * dropPixmap() and backgroundChanged() must be called when windows or the wallpaper change.
 */
#include "platform/x11/glass/GlassCapture.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace velmora::x11::glass {

namespace {

// xcb hands out replies and errors as malloc'd memory that the caller owns, so the deleter is
// free, not delete. A null reply is fine here: unique_ptr does not call its deleter for null.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> own(T* reply) { return Reply<T>(reply, &std::free); }

// The 0 after the connection is only_if_exists: the server creates a name it does not know yet, so
// the atom is valid even before any program has set such a property. A failed request gives 0,
// which the users of these atoms skip.
std::uint32_t internAtom(xcb_connection_t* c, const char* name) {
    auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

// A 32-bit-per-pixel image from the server as a QImage over the reply's own bytes. Opaque
// windows leave the top byte undefined, so it is set: the blur must not see stray alpha.
QImage wrap(xcb_get_image_reply_t* reply, const QSize& size, bool translucent) {
    const int length = xcb_get_image_data_length(reply);
    // Rows are taken as width * 4 bytes without padding, so the length must match exactly: 10 x 5
    // pixels need 200 bytes. The image returned below owns nothing, and the reply must outlive it.
    if (reply->depth < 24 || length != size.width() * size.height() * 4)
        return {};
    std::uint8_t* data = xcb_get_image_data(reply);
    if (!translucent) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(data);
        for (int i = 0, n = size.width() * size.height(); i < n; ++i)
            pixels[i] |= 0xff000000u;
    }
    return QImage(data, size.width(), size.height(), size.width() * 4,
                  translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

GlassCapture::GlassCapture(xcb_connection_t* connection, std::uint32_t root)
    : c_(connection), root_(root), shared_(connection) {}

bool GlassCapture::start() {
    // A second call after success returns true without redirecting again; a missing connection or
    // root returns false.
    if (ready_ || !c_ || !root_)
        return ready_;
    // This answer belongs to xcb's own cache and must not be freed, which is why it is not wrapped
    // in own().
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_composite_id);
    // Naming window pixmaps needs Composite 0.2; pixels in the byte order we read them in.
    if (!ext || !ext->present || xcb_get_setup(c_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // Composite expects the client to state its version before other requests of the extension. We
    // offer 0.4 and check what the server answers: 0.1 is refused, 0.2 and 1.0 pass.
    auto version = own(xcb_composite_query_version_reply(c_, xcb_composite_query_version(c_, 0, 4), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 2))
        return false;
    // Automatic redirection changes nothing on screen and lives alongside a compositor's own.
    auto error = own(xcb_request_check(
        c_, xcb_composite_redirect_subwindows_checked(c_, root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (error)
        return false;
    rootPixmapAtoms_[0] = internAtom(c_, "_XROOTPMAP_ID");
    rootPixmapAtoms_[1] = internAtom(c_, "ESETROOT_PMAP_ID");
    ready_ = true;
    return true;
}

bool GlassCapture::redirectChildren(std::uint32_t window) {
    if (!ready_)
        return false;
    // The check waits for the server, one round trip, because the caller needs to know whether the
    // children really got pixmaps of their own.
    auto error = own(xcb_request_check(
        c_, xcb_composite_redirect_subwindows_checked(c_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    return !error;
}

void GlassCapture::unredirectChildren(std::uint32_t window) {
    // The window may be gone already; the error that answers then is of no interest.
    xcb_discard_reply(
        c_,
        xcb_composite_unredirect_subwindows_checked(c_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC).sequence);
}

// The answer is kept per window until forget(), a failed request counting as "not velmora". So
// only the first question about a window costs a round trip.
bool GlassCapture::isVelmoraClass(std::uint32_t window) {
    auto known = velmoraClass_.find(window);
    if (known != velmoraClass_.end())
        return known->second;
    auto reply = own(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
    bool ours = false;
    if (reply) {
        const int length = xcb_get_property_value_length(reply.get());
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        // WM_CLASS holds two strings, each ended by a zero byte, the instance name first.
        // Comparing 8 bytes takes in the zero after the 7 letters, so "velmora" matches and
        // "velmora2" does not. The length test comes first because the value may be shorter than
        // that.
        ours = length >= 8 && std::strncmp(value, "velmora", 8) == 0;
    }
    velmoraClass_[window] = ours;
    return ours;
}

std::vector<Layer> GlassCapture::stack(const std::function<bool(std::uint32_t)>& isOurs) {
    return stack(root_, isOurs);
}

std::vector<Layer> GlassCapture::stack(std::uint32_t parent,
                                       const std::function<bool(std::uint32_t)>& isOurs) {
    std::vector<Layer> layers;
    if (!ready_)
        return layers;
    auto tree = own(xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr));
    if (!tree)
        return layers;
    const xcb_window_t* children = xcb_query_tree_children(tree.get()); // bottom to top
    const int count = xcb_query_tree_children_length(tree.get());
    // All questions first, then all answers: one round trip for the whole tree.
    std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<std::size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        attributes[std::size_t(i)] = xcb_get_window_attributes(c_, children[i]);
        geometries[std::size_t(i)] = xcb_get_geometry(c_, children[i]);
    }
    // Both replies are collected before either is judged, so that no answer stays queued in xcb
    // for a window that is skipped.
    for (int i = 0; i < count; ++i) {
        auto attrs = own(xcb_get_window_attributes_reply(c_, attributes[std::size_t(i)], nullptr));
        auto geometry = own(xcb_get_geometry_reply(c_, geometries[std::size_t(i)], nullptr));
        if (!attrs || !geometry || attrs->map_state != XCB_MAP_STATE_VIEWABLE ||
            attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        // X gives the position of the border's outer corner but the size without the border: a
        // window 100 wide with a border of 2 covers 104 pixels. A named pixmap includes the border
        // too, so offsets from this rectangle are also offsets into the pixmap.
        const int border = geometry->border_width;
        layers.push_back({children[i],
                          QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border),
                          geometry->depth == 32});
    }
    // isOurs goes first, so windows it claims are never asked for their class. The filter runs
    // after the loop because isVelmoraClass may wait for a round trip of its own.
    std::erase_if(layers, [&](const Layer& l) { return isOurs(l.window) || isVelmoraClass(l.window); });
    return layers;
}

// The server can hand a freed id to a new window, which would otherwise inherit the old one's
// class answer and pixmap.
void GlassCapture::forget(std::uint32_t window) {
    velmoraClass_.erase(window);
    dropPixmap(window);
}

void GlassCapture::dropPixmap(std::uint32_t window) {
    auto it = pixmaps_.find(window);
    if (it == pixmaps_.end())
        return;
    // The name may never have come into being if the window was gone when it was made. The checked
    // form with a discarded reply keeps that error out of the event queue.
    xcb_discard_reply(c_, xcb_free_pixmap_checked(c_, it->second).sequence);
    pixmaps_.erase(it);
}

std::uint32_t GlassCapture::pixmapFor(std::uint32_t window) {
    auto known = pixmaps_.find(window);
    if (known != pixmaps_.end())
        return known->second;
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    // A window that went away meanwhile answers with an error, kept out of Qt's log; reading the
    // pixmap then fails too, and the name is dropped.
    xcb_discard_reply(c_, xcb_composite_name_window_pixmap_checked(c_, window, pixmap).sequence);
    // The name is recorded without waiting for the server. Requests are carried out in order, so
    // an image request sent right after this one can already use it.
    pixmaps_[window] = pixmap;
    return pixmap;
}

std::uint32_t GlassCapture::wallpaper() {
    if (wallpaperKnown_)
        return wallpaper_;
    // Set before asking, so that "no wallpaper" is remembered as well and not asked again for
    // every read, until backgroundChanged().
    wallpaperKnown_ = true;
    wallpaper_ = 0;
    for (std::uint32_t atom : rootPixmapAtoms_) {
        if (!atom)
            continue;
        auto property = own(xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, atom, XCB_ATOM_PIXMAP, 0, 1),
                                                   nullptr));
        if (property && xcb_get_property_value_length(property.get()) == 4) {
            wallpaper_ = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
            break;
        }
    }
    return wallpaper_;
}

// Mixes each channel linearly from kFrostTop to kFrostBottom. For y 50 of height 101 the span is
// 100 and red is 230 + (195 - 230) * 50 / 100 = 213. The span is at least 1, so a height of 1 or
// less does not divide by zero, and rows outside the range take the nearer end colour.
QRgb GlassCapture::frostAt(int y, int height) {
    const int span = std::max(1, height - 1);
    const int t = std::clamp(y, 0, span);
    auto mix = [&](int shift) {
        const int top = (kFrostTop >> shift) & 0xff;
        const int bottom = (kFrostBottom >> shift) & 0xff;
        return top + (bottom - top) * t / span;
    };
    return qRgb(mix(16), mix(8), mix(0));
}

void GlassCapture::paintFrost(QImage& target, QPoint at, const QRect& area, int height) {
    for (int y = 0; y < area.height(); ++y) {
        // The colour follows the row's place in the area's coordinate space, not its place in the
        // target, so with the same height two areas side by side show one continuous gradient.
        auto* row = reinterpret_cast<QRgb*>(target.scanLine(at.y() + y)) + at.x();
        std::fill(row, row + area.width(), frostAt(area.y() + y, height));
    }
}

void GlassCapture::paintBackground(QImage& target, QPoint at, const QRect& area, bool insideWindow) {
    if (insideWindow) {
        paintFrost(target, at, area, area.bottom() + 1);
        return;
    }
    if (rootless_) {
        if (rootHeight_ <= 0) {
            auto geometry = own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr));
            rootHeight_ = geometry ? geometry->height : area.bottom() + 1;
        }
        paintFrost(target, at, area, rootHeight_);
        return;
    }
    // The plain colour goes down first: each early return below then leaves a finished background,
    // and so do the parts a smaller wallpaper does not reach.
    for (int y = 0; y < area.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(target.scanLine(at.y() + y)) + at.x();
        std::fill(row, row + area.width(), kDesktopColour);
    }
    const std::uint32_t pixmap = wallpaper();
    if (!pixmap)
        return;
    xcb_generic_error_t* error = nullptr;
    auto geometry = own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, pixmap), &error));
    std::free(error);
    if (!geometry)
        return; // a wallpaper setter left a stale id behind
    // The server refuses an image request that reaches outside a pixmap, so only the overlap is
    // asked for. An area from x -10 to 89 over a large pixmap asks for columns 0 to 89, drawn 10
    // pixels to the right of `at`.
    const QRect part = area.intersected(QRect(0, 0, geometry->width, geometry->height));
    if (part.isEmpty())
        return;
    auto pixels = own(xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(part.x()), std::int16_t(part.y()),
                          std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u),
        nullptr));
    if (!pixels)
        return;
    const QImage picture = wrap(pixels.get(), part.size(), false);
    if (picture.isNull())
        return;
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(at + part.topLeft() - area.topLeft(), picture);
}

QImage GlassCapture::read(const QRect& area, const std::vector<Layer>& stack) {
    if (!ready_ || area.isEmpty())
        return {};
    QImage image(area.size(), QImage::Format_RGB32);
    if (!read(area, stack, image, QPoint(0, 0)))
        return {};
    return image;
}

const std::uint8_t* GlassCapture::readInPlace(const QRect& area, const std::vector<Layer>& stack,
                                              qsizetype* stride) {
    if (!ready_ || area.isEmpty())
        return nullptr;
    const std::vector<LayerPart> parts = visibleParts(stack, area);
    if (parts.size() != 1 || parts.front().layer.translucent)
        return nullptr;
    const Layer& layer = parts.front().layer;
    const std::size_t length = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    // Being the only part is not enough, as the window may cover just a corner of the area. That
    // is tested before reserve(), so no memory is asked for when the picture needs composing
    // anyway.
    if (!layer.rect.contains(area) || !shared_.reserve(length))
        return nullptr;
    const QPoint from = area.topLeft() - layer.rect.topLeft();
    xcb_generic_error_t* error = nullptr;
    auto reply = own(xcb_shm_get_image_reply(
        c_,
        xcb_shm_get_image(c_, pixmapFor(layer.window), std::int16_t(from.x()), std::int16_t(from.y()),
                          std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, shared_.segment(), 0),
        &error));
    std::free(error);
    // A failed or unexpected answer drops the name, so the next read names the window's pixmap
    // afresh. `*stride` is left untouched on this path.
    if (!reply || reply->depth < 24 || reply->size != length) {
        dropPixmap(layer.window);
        return nullptr;
    }
    *stride = qsizetype(area.width()) * 4;
    return shared_.data();
}

bool GlassCapture::read(const QRect& area, const std::vector<Layer>& stack, QImage& target, QPoint at,
                        bool insideWindow) {
    // The loops below write through raw row pointers as 32-bit pixels, so format and room must be
    // settled here.
    if (!ready_ || area.isEmpty() || target.format() != QImage::Format_RGB32 ||
        !target.rect().contains(QRect(at, area.size())))
        return false;
    const std::vector<LayerPart> parts = visibleParts(stack, area);
    QRegion uncovered(area);
    std::size_t bytes = 0;
    for (const LayerPart& part : parts) {
        // A translucent window does not count as cover: the background has to be there for it to
        // blend with.
        if (!part.layer.translucent)
            uncovered -= part.visible;
        const QRect box = part.visible.boundingRect();
        bytes += std::size_t(box.width()) * std::size_t(box.height()) * 4;
    }
    // Painted before any window, over the whole area even if only a corner is uncovered; the
    // windows then go on top.
    if (!uncovered.isEmpty())
        paintBackground(target, at, area, insideWindow);

    // All pictures lie one after another in a single segment. The choice holds for every request
    // of this read, so the second loop knows which kind of reply each sequence number stands for.
    const bool shared = shared_.reserve(bytes);
    struct Request {
        const LayerPart* part;
        QRect box; // in the stack's coordinates
        std::size_t offset;
        unsigned int sequence;
    };
    std::vector<Request> requests;
    requests.reserve(parts.size());
    // Every picture is asked for before any answer is read: the whole read costs one round trip.
    std::size_t offset = 0;
    for (const LayerPart& part : parts) {
        const QRect box = part.visible.boundingRect();
        const xcb_pixmap_t pixmap = pixmapFor(part.layer.window);
        // The pixmap starts at the window's own corner: a box at (120, 80) in a window at (100,
        // 50) is read from (20, 30).
        const QPoint from = box.topLeft() - part.layer.rect.topLeft();
        unsigned int sequence;
        if (shared)
            sequence = xcb_shm_get_image(c_, pixmap, std::int16_t(from.x()), std::int16_t(from.y()),
                                         std::uint16_t(box.width()), std::uint16_t(box.height()), ~0u,
                                         XCB_IMAGE_FORMAT_Z_PIXMAP, shared_.segment(), std::uint32_t(offset))
                           .sequence;
        else
            sequence = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(from.x()),
                                     std::int16_t(from.y()), std::uint16_t(box.width()), std::uint16_t(box.height()),
                                     ~0u)
                           .sequence;
        requests.push_back({&part, box, offset, sequence});
        // Boxes of 100 x 50 and 40 x 10 start at 0 and 20000 and fill 21600 bytes. This must add
        // up exactly as `bytes` did above, or the last picture would overrun what was reserved.
        offset += std::size_t(box.width()) * std::size_t(box.height()) * 4;
    }
    QPainter painter;
    for (const Request& request : requests) {
        const std::size_t length = std::size_t(request.box.width()) * std::size_t(request.box.height()) * 4;
        const std::uint8_t* data = nullptr;
        // Declared outside the branch because `data` may point into this reply until the end of
        // the round.
        Reply<xcb_get_image_reply_t> plain = own<xcb_get_image_reply_t>(nullptr);
        xcb_generic_error_t* error = nullptr;
        if (shared) {
            // The reply carries only depth and size; by the time it arrives the pixels are already
            // in the segment.
            auto reply = own(xcb_shm_get_image_reply(c_, xcb_shm_get_image_cookie_t{request.sequence}, &error));
            if (reply && reply->depth >= 24 && reply->size == length)
                data = shared_.data() + request.offset;
        } else {
            plain = own(xcb_get_image_reply(c_, xcb_get_image_cookie_t{request.sequence}, &error));
            if (plain && plain->depth >= 24 && std::size_t(xcb_get_image_data_length(plain.get())) == length)
                data = xcb_get_image_data(plain.get());
        }
        std::free(error);
        // One failed window does not end the loop: the answers to the other requests still have to
        // be collected.
        if (!data) {
            dropPixmap(request.part->layer.window);
            continue;
        }
        const QPoint shift = at - area.topLeft();
        // The box can hold pixels that belong to windows above, so only the rectangles of the
        // visible region are copied.
        if (!request.part->layer.translucent) {
            // Opaque windows leave the top byte undefined: it is set, the blur must not see stray alpha.
            for (const QRect& r : request.part->visible) {
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    // Rows in `data` are as wide as the box, not the target. With a box at (10,
                    // 20) of width 100, the pixel at (15, 22) is number 2 * 100 + 5 = 205.
                    const auto* from = reinterpret_cast<const std::uint32_t*>(data) +
                                       std::ptrdiff_t(y - request.box.y()) * request.box.width() +
                                       (r.x() - request.box.x());
                    auto* to = reinterpret_cast<std::uint32_t*>(target.scanLine(y + shift.y())) + r.x() + shift.x();
                    for (int i = 0; i < r.width(); ++i)
                        to[i] = from[i] | 0xff000000u;
                }
            }
            continue;
        }
        const QImage picture(data, request.box.width(), request.box.height(), request.box.width() * 4,
                             QImage::Format_ARGB32_Premultiplied);
        if (!painter.isActive())
            painter.begin(&target);
        // Replaces the clip of the part before, and keeps the box's covered pixels from being
        // blended in.
        painter.setClipRegion(request.part->visible.translated(shift));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(request.box.topLeft() + shift, picture);
    }
    return true;
}

} // namespace velmora::x11::glass
