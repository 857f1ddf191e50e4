#include "platform/x11/glass/GlassCapture.h"

#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/composite.h>
#include <xcb/xcb.h>

namespace velmora::x11::glass {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> own(T* reply) { return Reply<T>(reply, &std::free); }

std::uint32_t internAtom(xcb_connection_t* c, const char* name) {
    auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

// A 32-bit-per-pixel image from the server as a QImage over the reply's own bytes. Opaque
// windows leave the top byte undefined, so it is set: the blur must not see stray alpha.
QImage wrap(xcb_get_image_reply_t* reply, const QSize& size, bool translucent) {
    const int length = xcb_get_image_data_length(reply);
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

GlassCapture::GlassCapture(xcb_connection_t* connection, std::uint32_t root) : c_(connection), root_(root) {}

bool GlassCapture::start() {
    if (ready_ || !c_ || !root_)
        return ready_;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_composite_id);
    // Naming window pixmaps needs Composite 0.2; pixels in the byte order we read them in.
    if (!ext || !ext->present || xcb_get_setup(c_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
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
        ours = length >= 8 && std::strncmp(value, "velmora", 8) == 0;
    }
    velmoraClass_[window] = ours;
    return ours;
}

std::vector<Layer> GlassCapture::stack(const std::function<bool(std::uint32_t)>& isOurs) {
    std::vector<Layer> layers;
    if (!ready_)
        return layers;
    auto tree = own(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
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
    for (int i = 0; i < count; ++i) {
        auto attrs = own(xcb_get_window_attributes_reply(c_, attributes[std::size_t(i)], nullptr));
        auto geometry = own(xcb_get_geometry_reply(c_, geometries[std::size_t(i)], nullptr));
        if (!attrs || !geometry || attrs->map_state != XCB_MAP_STATE_VIEWABLE ||
            attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const int border = geometry->border_width;
        layers.push_back({children[i],
                          QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border),
                          geometry->depth == 32});
    }
    std::erase_if(layers, [&](const Layer& l) { return isOurs(l.window) || isVelmoraClass(l.window); });
    return layers;
}

void GlassCapture::paintBackground(QImage& image, const QRect& area) {
    image.fill(kDesktopColour);
    for (std::uint32_t atom : rootPixmapAtoms_) {
        if (!atom)
            continue;
        auto property = own(xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, atom, XCB_ATOM_PIXMAP, 0, 1),
                                                   nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4)
            continue;
        const auto pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
        auto geometry = own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, pixmap), nullptr));
        if (!geometry)
            continue; // a wallpaper setter left a stale id behind
        const QRect part = area.intersected(QRect(0, 0, geometry->width, geometry->height));
        if (part.isEmpty())
            return;
        auto pixels = own(xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(part.x()), std::int16_t(part.y()),
                              std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u),
            nullptr));
        if (!pixels)
            continue;
        const QImage wallpaper = wrap(pixels.get(), part.size(), false);
        if (wallpaper.isNull())
            continue;
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(part.topLeft() - area.topLeft(), wallpaper);
        return;
    }
}

QImage GlassCapture::read(const QRect& area, const std::vector<Layer>& stack) {
    if (!ready_ || area.isEmpty())
        return {};
    QImage image(area.size(), QImage::Format_RGB32);
    paintBackground(image, area);

    struct Request {
        LayerPart part;
        QRect box; // in root coordinates
        xcb_get_image_cookie_t cookie;
    };
    std::vector<Request> requests;
    // Name every pixmap and ask for every picture before reading any answer, so the whole read costs
    // one round trip. A window that went away meanwhile answers with an error, kept out of Qt's log.
    for (const LayerPart& part : visibleParts(stack, area)) {
        const QRect box = part.visible.boundingRect();
        const xcb_pixmap_t pixmap = xcb_generate_id(c_);
        xcb_discard_reply(c_, xcb_composite_name_window_pixmap_checked(c_, part.layer.window, pixmap).sequence);
        const QPoint at = box.topLeft() - part.layer.rect.topLeft();
        const auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, std::int16_t(at.x()),
                                          std::int16_t(at.y()), std::uint16_t(box.width()),
                                          std::uint16_t(box.height()), ~0u);
        xcb_discard_reply(c_, xcb_free_pixmap_checked(c_, pixmap).sequence);
        requests.push_back({part, box, cookie});
    }
    QPainter painter(&image);
    for (Request& request : requests) {
        xcb_generic_error_t* error = nullptr;
        auto reply = own(xcb_get_image_reply(c_, request.cookie, &error));
        std::free(error);
        if (!reply)
            continue;
        const QImage picture = wrap(reply.get(), request.box.size(), request.part.layer.translucent);
        if (picture.isNull())
            continue;
        painter.setClipRegion(request.part.visible.translated(-area.topLeft()));
        painter.setCompositionMode(request.part.layer.translucent ? QPainter::CompositionMode_SourceOver
                                                                  : QPainter::CompositionMode_Source);
        painter.drawImage(request.box.topLeft() - area.topLeft(), picture);
    }
    return image;
}

} // namespace velmora::x11::glass
