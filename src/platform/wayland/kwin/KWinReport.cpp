#include "platform/wayland/kwin/KWinReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace velmora::wayland {

namespace {

constexpr std::int64_t kLargestId = 0x3fffffff; // numbers must leave the merged list's Wayland bit free
constexpr double kLargestCoordinate = 1 << 24;

struct Reported {
    WaylandView view;
    QString uuid;
    double stack = 0;
};

bool isCoordinate(const QJsonValue& v) {
    return v.isDouble() && std::isfinite(v.toDouble()) && std::abs(v.toDouble()) < kLargestCoordinate;
}

std::optional<Reported> windowOf(const QJsonObject& w) {
    const QString uuid = w.value(u"id").toString();
    const QJsonValue x = w.value(u"x"), y = w.value(u"y"), width = w.value(u"width"),
                     height = w.value(u"height");
    if (uuid.isEmpty() || !isCoordinate(x) || !isCoordinate(y) || !isCoordinate(width) ||
        !isCoordinate(height) || width.toDouble() < 0 || height.toDouble() < 0)
        return std::nullopt;
    Reported r;
    r.uuid = uuid;
    r.stack = w.value(u"stack").toDouble(0);
    const double xWindow = w.value(u"x11").toDouble(0);
    r.view.xWindow = xWindow > 0 && xWindow <= 0xffffffffu ? static_cast<std::uint32_t>(xWindow) : 0;
    r.view.appId = w.value(u"class").toString();
    r.view.name = w.value(u"caption").toString();
    r.view.pid = static_cast<qint64>(w.value(u"pid").toDouble(0));
    // KWin keeps fractional geometry: the rectangle grows to whole pixels so none of the window is left out.
    const int left = static_cast<int>(std::floor(x.toDouble()));
    const int top = static_cast<int>(std::floor(y.toDouble()));
    const int right = static_cast<int>(std::ceil(x.toDouble() + width.toDouble()));
    const int bottom = static_cast<int>(std::ceil(y.toDouble() + height.toDouble()));
    r.view.rect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    r.view.visible = w.value(u"shown").toBool(false);
    return r;
}

} // namespace

std::optional<std::vector<WaylandView>> KWinReportReader::read(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value(u"windows").isArray())
        return std::nullopt;
    std::vector<Reported> reported;
    for (const QJsonValue entry : doc.object().value(u"windows").toArray())
        if (std::optional<Reported> r = windowOf(entry.toObject()))
            reported.push_back(std::move(*r));
    // KWin's stacking place counts from the bottom.
    std::stable_sort(reported.begin(), reported.end(),
                     [](const Reported& a, const Reported& b) { return a.stack > b.stack; });

    // Windows no longer reported are closed: their numbers go, and a window that comes later with the
    // same UUID (never, in practice) would start afresh.
    QHash<QString, std::int64_t> kept;
    for (const Reported& r : reported)
        if (const auto it = ids_.constFind(r.uuid); it != ids_.constEnd())
            kept.insert(r.uuid, *it);
    ids_ = std::move(kept);

    std::vector<WaylandView> views;
    views.reserve(reported.size());
    QSet<QString> seen;
    for (Reported& r : reported) {
        if (seen.contains(r.uuid))
            continue; // the same window twice in one report
        seen.insert(r.uuid);
        r.view.id = idOf(r.uuid);
        views.push_back(std::move(r.view));
    }
    return views;
}

std::int64_t KWinReportReader::idOf(const QString& uuid) {
    if (const auto it = ids_.constFind(uuid); it != ids_.constEnd())
        return *it;
    // Numbers are not reused while their window lives: skip any still held after wrapping round.
    const auto taken = [this](std::int64_t id) {
        return std::any_of(ids_.cbegin(), ids_.cend(), [id](std::int64_t held) { return held == id; });
    };
    while (taken(next_))
        next_ = next_ >= kLargestId ? 1 : next_ + 1;
    const std::int64_t id = next_;
    next_ = next_ >= kLargestId ? 1 : next_ + 1;
    ids_.insert(uuid, id);
    return id;
}

} // namespace velmora::wayland
