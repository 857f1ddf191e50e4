#include "windows/Windows.h"

#include "platform/Screens.h"

#include <QMetaType>
#include <cmath>
#include <limits>

namespace velmora::Windows {

namespace {

// The value of an integer-typed variant. Doubles, booleans and strings are not integers here,
// whatever they would convert to: the window server states each key's type, and a value of
// another type means the entry is not what we take it for. Unsigned values beyond the signed
// 64-bit range fit none of our fields and count as not an integer.
std::optional<qint64> integerValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return v.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong u = v.toULongLong();
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    default:
        return std::nullopt;
    }
}

// The value of a numeric variant (integer or floating point); none for anything else.
std::optional<double> numberValue(const QVariant& v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return v.toDouble();
    if (auto i = integerValue(v))
        return static_cast<double>(*i);
    return std::nullopt;
}

// A bounds map X, Y, Width, Height as a rectangle. Every member must be a finite number: a
// rectangle with an infinite or undefined edge would poison every comparison made with it.
std::optional<Rect> rectValue(const QVariant& v) {
    QVariantMap map;
    if (v.typeId() == QMetaType::QVariantMap)
        map = v.toMap();
    else if (v.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = v.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            map.insert(it.key(), it.value());
    } else
        return std::nullopt;

    double values[4];
    const QString keys[4] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Width"),
                             QStringLiteral("Height")};
    for (int i = 0; i < 4; ++i) {
        auto n = numberValue(map.value(keys[i]));
        if (!n || !std::isfinite(*n))
            return std::nullopt;
        values[i] = *n;
    }
    return Rect{values[0], values[1], values[2], values[3]};
}

} // namespace

std::vector<Info> list(const WindowServer& server, const Screens& screens, qint64 ownPid) {
    const auto entries = server.onScreenWindows();
    if (!entries)
        return {};
    const auto all = screens.screens();
    const double screenHeight = all.empty() ? 0.0 : all.front().frame.height;

    std::vector<Info> result;
    result.reserve(entries->size());
    for (const WindowEntry& entry : *entries) {
        if (auto i = info(entry, ownPid, screenHeight))
            result.push_back(std::move(*i));
    }
    return result;
}

const std::vector<Info>& ListMemo::list(const WindowServer& server, const Screens& screens, qint64 ownPid) {
    auto entries = server.onScreenWindows();
    if (!entries) {
        entries_.clear();
        infos_.clear();
        screenHeight_ = -1;
        return infos_;
    }
    const auto all = screens.screens();
    const double screenHeight = all.empty() ? 0.0 : all.front().frame.height;
    if (screenHeight == screenHeight_ && *entries == entries_)
        return infos_;
    infos_.clear();
    infos_.reserve(entries->size());
    for (const WindowEntry& entry : *entries) {
        if (auto i = info(entry, ownPid, screenHeight))
            infos_.push_back(std::move(*i));
    }
    entries_ = std::move(*entries);
    screenHeight_ = screenHeight;
    return infos_;
}

std::optional<Info> info(const WindowEntry& entry, qint64 ownPid, double screenHeight) {
    // 1. Ordinary application windows only.
    const auto layer = integerValue(entry.value(WindowKey::layer));
    if (!layer || *layer != 0)
        return std::nullopt;

    // 2. A 32-bit process id, not ours.
    const auto pid = integerValue(entry.value(WindowKey::ownerPID));
    if (!pid || *pid < std::numeric_limits<std::int32_t>::min() || *pid > std::numeric_limits<std::int32_t>::max() ||
        *pid == ownPid)
        return std::nullopt;

    // 3. An unsigned 32-bit window number.
    const auto number = integerValue(entry.value(WindowKey::number));
    if (!number || *number < 0 || *number > static_cast<qint64>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;

    // 4. Bounds that make a rectangle.
    const auto bounds = rectValue(entry.value(WindowKey::bounds));
    if (!bounds)
        return std::nullopt;

    // 5. Slivers (1 point or less on a side) are decorations, not windows.
    if (!(bounds->width > 1 && bounds->height > 1))
        return std::nullopt;

    // 6. Invisible windows (alpha below 0.01); an absent or non-numeric alpha passes.
    const auto alpha = numberValue(entry.value(WindowKey::alpha));
    if (alpha && *alpha < 0.01)
        return std::nullopt;

    const QVariant ownerValue = entry.value(WindowKey::ownerName);
    Info result;
    result.id = static_cast<std::uint32_t>(*number);
    result.pid = static_cast<std::int32_t>(*pid);
    result.owner = ownerValue.typeId() == QMetaType::QString ? ownerValue.toString() : QString();
    result.cgFrame = *bounds;
    result.frame = Rect{bounds->x, screenHeight - (bounds->y + bounds->height), bounds->width, bounds->height};
    result.content = result.frame;
    if (const auto inside = rectValue(entry.value(WindowKey::contentBounds));
        inside && inside->width > 0 && inside->height > 0)
        result.content =
            Rect{inside->x, screenHeight - (inside->y + inside->height), inside->width, inside->height};
    return result;
}

std::optional<Info> windowUnder(const Rect& rect, const std::vector<Info>& windows) {
    const Point m = rect.mid();
    for (const Info& window : windows) {
        if (!window.frame.contains(m))
            continue;
        // The front-most window under the mid-point decides alone: a window behind it, however
        // much of the rectangle it covers, is hidden there by the one in front.
        const Rect overlap = rect.intersected(window.frame);
        const double overlapArea = overlap.isNull() ? 0.0 : overlap.width * overlap.height;
        if (overlapArea >= (rect.width * 0.6) * rect.height)
            return window;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Info> windowUnder(const Rect& rect, const WindowServer& server, const Screens& screens,
                                qint64 ownPid) {
    return windowUnder(rect, list(server, screens, ownPid));
}

std::optional<AXElement> accessibilityWindow(Accessibility& ax, std::int32_t pid, const Rect& cgFrame) {
    // A slow application may block each request for at most this long.
    constexpr double kMessagingTimeout = 0.1;
    const auto elements = ax.windows(pid, kMessagingTimeout);
    if (!elements)
        return std::nullopt;
    for (const AXElement& element : *elements) {
        const auto position = ax.position(element);
        if (!position)
            continue;
        const auto size = ax.size(element);
        if (!size)
            continue;
        if (std::abs(position->x - cgFrame.minX()) < 3 && std::abs(position->y - cgFrame.minY()) < 3 &&
            std::abs(size->width - cgFrame.width) < 3 && std::abs(size->height - cgFrame.height) < 3)
            return element;
    }
    return std::nullopt;
}

std::optional<QString> title(Accessibility& ax, AXElement window) { return ax.title(window); }

} // namespace velmora::Windows
