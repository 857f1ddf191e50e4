#pragma once

// What the window list is made of, as last read from the X server: per window the few facts the
// list needs, and the stacking order. Plain data: reading it costs no request.

#include "platform/WindowServer.h"
#include "platform/x11/session/X11Connection.h"
#include "platform/x11/session/X11Coordinates.h"
#include "platform/x11/windows/X11WindowProperties.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>
#include <xcb/xproto.h>

namespace velmora::x11 {

inline constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

// One client window (with a window manager) or one child of the root (without one).
struct MirroredWindow {
    xcb_window_t id = XCB_NONE;
    // The child of the root holding this window (a window manager's frame), once known.
    xcb_window_t frame = XCB_NONE;
    // With a window manager: the client area in root coordinates. Without: the outer rectangle.
    QRect area;
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    int extentLeft = 0, extentRight = 0, extentTop = 0, extentBottom = 0;
    // Without a window manager: the border width, which `area` includes.
    int border = 0;
    bool viewable = false;
    bool overrideRedirect = false;
    bool inputOnly = false;
    std::int32_t pid = 0; // 0 when unknown, and for another window claiming to be ours
    WindowClass windowClass;
    QString processName;
    std::optional<QString> netName; // _NET_WM_NAME
    std::optional<QString> wmName;  // WM_NAME
    double alpha = 1.0;
    std::vector<xcb_atom_t> types;
    int layer = Layer::normal; // from the types and the above/below state
    bool hidden = false, above = false, below = false, sticky = false;
    std::uint32_t desktop = allDesktops;

    // The frame rectangle in root coordinates: the client area grown by the frame's extents.
    QRect frameRect() const;
    std::optional<QString> title() const { return netName ? netName : wmName; }
    // WM_CLASS class, else the process name.
    QString ownerName() const;
};

// The entries last served, per window, with the facts each was made from: while a thousand
// windows come and go, a list rebuilt every turn converts only the windows that changed.
struct EntryCache {
    struct Item {
        QRectF frame; // in the space served
        std::optional<QRectF> content;
        int layer = 0;
        std::int32_t pid = 0;
        double alpha = 1.0;
        QString owner;
        WindowEntry entry;
        std::uint64_t served = 0;
    };
    std::unordered_map<xcb_window_t, Item> items;
    std::uint64_t round = 0;
};

struct WindowStack {
    enum class Mode { managed, unmanaged };
    Mode mode = Mode::unmanaged;
    xcb_window_t wmCheck = XCB_NONE;
    std::uint32_t currentDesktop = 0;
    // Bottom to top: the client stacking list, or the root's children.
    std::vector<xcb_window_t> order;
    std::unordered_map<xcb_window_t, MirroredWindow> windows;
    std::unordered_map<xcb_window_t, xcb_window_t> clientOfFrame;
    // Our own windows (masks, panels, covers), by id: never listed.
    WindowIdRange own;

    bool isOurs(const MirroredWindow& w) const { return own.contains(w.id); }

    // Shown on screen now, by the rules of the current mode.
    bool isOnScreen(const MirroredWindow& w) const;
    // The window-server entries of the windows on screen, front to back, their bounds converted by
    // `space` into points from the primary screen's top-left corner. With `cache`, entries of
    // windows unchanged since they were last made are reused.
    std::vector<WindowEntry> entries(const ScreenSpace& space, EntryCache* cache = nullptr) const;
    // Known windows of `pid`, front to back.
    std::vector<xcb_window_t> windowsOf(std::int32_t pid) const;

    void remove(xcb_window_t window);
    void setFrame(MirroredWindow& w, xcb_window_t frame);
};

} // namespace velmora::x11
