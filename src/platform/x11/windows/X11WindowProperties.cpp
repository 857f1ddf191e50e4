/*
 * Turns raw X property values into the layer, title, class, process id and opacity used to
 * describe a window. WindowAtoms::intern has to run first on the connection, because layerFor and
 * decodeTitle compare against the atom numbers it returns, and those differ from one server to
 * another. The decoders share no state and answer missing or malformed values with a default
 * instead of an error. processName reads /proc, so its answer depends on whether the process still
 * runs.
 */
#include "platform/x11/windows/X11WindowProperties.h"

#include <QFile>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace velmora::x11 {

WindowAtoms WindowAtoms::intern(xcb_connection_t* connection) {
    WindowAtoms atoms;
    // Each entry points into the local `atoms`, filled in below before it is returned. The array
    // size has to match the list: a spare slot would hold a null name and crash strlen.
    const std::array<std::pair<xcb_atom_t*, const char*>, 22> names{{
        {&atoms.utf8String, "UTF8_STRING"},
        {&atoms.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
        {&atoms.netClientList, "_NET_CLIENT_LIST"},
        {&atoms.netClientListStacking, "_NET_CLIENT_LIST_STACKING"},
        {&atoms.netCurrentDesktop, "_NET_CURRENT_DESKTOP"},
        {&atoms.netWmName, "_NET_WM_NAME"},
        {&atoms.netWmPid, "_NET_WM_PID"},
        {&atoms.netWmDesktop, "_NET_WM_DESKTOP"},
        {&atoms.netWmState, "_NET_WM_STATE"},
        {&atoms.netWmStateHidden, "_NET_WM_STATE_HIDDEN"},
        {&atoms.netWmStateAbove, "_NET_WM_STATE_ABOVE"},
        {&atoms.netWmStateBelow, "_NET_WM_STATE_BELOW"},
        {&atoms.netWmStateSticky, "_NET_WM_STATE_STICKY"},
        {&atoms.netWmWindowType, "_NET_WM_WINDOW_TYPE"},
        {&atoms.typeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
        {&atoms.typeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
        {&atoms.typeUtility, "_NET_WM_WINDOW_TYPE_UTILITY"},
        {&atoms.typeDesktop, "_NET_WM_WINDOW_TYPE_DESKTOP"},
        {&atoms.typeDock, "_NET_WM_WINDOW_TYPE_DOCK"},
        {&atoms.typeNotification, "_NET_WM_WINDOW_TYPE_NOTIFICATION"},
        {&atoms.netWmWindowOpacity, "_NET_WM_WINDOW_OPACITY"},
        {&atoms.netFrameExtents, "_NET_FRAME_EXTENTS"},
    }};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
    // The 0 (only_if_exists off) makes the server create names nobody has used yet, so an atom
    // stays right when a window manager starts later.
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i].second)),
                                     names[i].second);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // xcb hands over a malloc'ed reply, hence std::free. A failed request leaves XCB_NONE.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        *names[i].first = reply ? reply->atom : XCB_NONE;
    }
    return atoms;
}

int layerFor(std::span<const xcb_atom_t> types, bool above, bool below, const WindowAtoms& atoms) {
    int layer = Layer::normal;
    for (xcb_atom_t type : types) {
        // A zero would otherwise equal an atom that failed to intern and take its layer.
        if (type == XCB_NONE)
            continue;
        if (type == atoms.typeNormal || type == atoms.typeDialog || type == atoms.typeUtility) {
            layer = Layer::normal;
            break;
        }
        if (type == atoms.typeDesktop) {
            layer = Layer::desktop;
            break;
        }
        if (type == atoms.typeDock) {
            layer = Layer::dock;
            break;
        }
        if (type == atoms.typeNotification) {
            layer = Layer::notification;
            break;
        }
        // Any other type the client names first (toolbar, menu, splash, tooltip...) marks a helper
        // window, not an application window.
        layer = Layer::other;
        // Stops at the first type even when it is an unknown one: {toolbar, normal} gives 8, not
        // 0.
        break;
    }
    // Above and below shift ordinary windows only; a dock marked above stays at 20.
    if (layer != Layer::normal)
        return layer;
    if (above)
        return Layer::above;
    if (below)
        return Layer::below;
    return Layer::normal;
}

QString decodeTitle(const QByteArray& bytes, xcb_atom_t type, const WindowAtoms& atoms) {
    const qsizetype end = bytes.indexOf('\0');
    const QByteArray text = end < 0 ? bytes : bytes.left(end);
    if (type == atoms.utf8String)
        return QString::fromUtf8(text);
    return QString::fromLatin1(text);
}

// "xterm\0XTerm\0" gives instance xterm and class XTerm. Without a NUL the whole value is the
// instance, and the empty class makes ownerName fall back to the process name.
WindowClass decodeClass(const QByteArray& bytes) {
    WindowClass result;
    const qsizetype split = bytes.indexOf('\0');
    if (split < 0) {
        result.instance = QString::fromLatin1(bytes);
        return result;
    }
    result.instance = QString::fromLatin1(bytes.left(split));
    QByteArray rest = bytes.mid(split + 1);
    const qsizetype end = rest.indexOf('\0');
    result.className = QString::fromLatin1(end < 0 ? rest : rest.left(end));
    return result;
}

QString processName(std::int32_t pid) {
    if (pid <= 0)
        return {};
    // The kernel ends comm with a newline, which trimmed() removes.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The kernel caps comm at 16 bytes; read a little more and never a whole file a fake /proc could offer.
    return QString::fromUtf8(comm.read(64)).trimmed();
}

std::int32_t decodePid(std::span<const std::uint32_t> values) {
    if (values.empty())
        return 0;
    const std::uint32_t pid = values.front();
    // Larger values would turn negative in the cast: 2147483648 would become -2147483648.
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    return static_cast<std::int32_t>(pid);
}

double decodeOpacity(std::span<const std::uint32_t> values) {
    if (values.empty())
        return 1.0;
    // The full 32-bit range maps to [0, 1]: 4294967295 is opaque, 2147483648 about 0.5.
    return static_cast<double>(values.front()) / 4294967295.0;
}

} // namespace velmora::x11
