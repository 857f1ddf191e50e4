/*
 * Stands in for displays, authentication, the login item and stored settings, with public fields
 * that tests set or inspect. Changes to screens and settings update the state first and then call
 * the observer, so it reads the new values. Authentication is split in two: evaluate() parks the
 * reply and answer() delivers it.
 */
#include "platform/sim/SimServices.h"

#include "platform/DefaultsValue.h"

#include <algorithm>
#include <thread>

namespace velmora::sim {

void SimScreens::set(std::vector<Screen> screens) {
    list = std::move(screens);
    if (handler)
        handler();
}

Rect SimScreens::desktopFrame() const {
    if (desktop)
        return *desktop;
    if (list.empty())
        return Rect::null();
    // Starts from the first screen and not from zero, so a desktop away from the origin isn't
    // stretched to include it.
    double x0 = list.front().frame.minX(), y0 = list.front().frame.minY();
    double x1 = list.front().frame.maxX(), y1 = list.front().frame.maxY();
    for (const Screen& s : list) {
        x0 = std::min(x0, s.frame.minX());
        y0 = std::min(y0, s.frame.minY());
        x1 = std::max(x1, s.frame.maxX());
        y1 = std::max(y1, s.frame.maxY());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Screen SimScreens::plain(const Rect& frame, double menuBar) {
    Screen s;
    s.frame = frame;
    // The height shrinks and y stays, so the bar lies at the maxY edge: 900 high with a bar of 24
    // leaves 876.
    s.visibleFrame = {frame.x, frame.y, frame.width, frame.height - menuBar};
    return s;
}

void SimAuthenticator::evaluate(const QString& reason, std::function<void(bool)> reply) {
    ++evaluations;
    lastReason = reason;
    reply_ = std::move(reply);
}

void SimAuthenticator::answer(bool success) {
    auto reply = std::move(reply_);
    // Cleared before the reply runs, so pending() is already false then and the reply may start a
    // new evaluation.
    reply_ = nullptr;
    if (!reply)
        return;
    std::thread worker([reply, success] { reply(success); });
    // Waits for the reply to return, so it must not itself wait for the calling thread.
    worker.join();
}

bool SimLoginItem::registerItem() {
    if (refuse)
        return false;
    statusValue = kEnabled;
    return true;
}

bool SimLoginItem::unregisterItem() {
    if (refuse)
        return false;
    statusValue = 0;
    return true;
}

void SimDefaults::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered.insert(it.key(), it.value());
}

bool SimDefaults::boolForKey(const QString& key) const {
    // A stored value that can't be read as a bool falls through to the registered default, then to
    // false.
    if (auto v = defaults::readBool(stored.value(key)))
        return *v;
    return defaults::readBool(registered.value(key)).value_or(false);
}

double SimDefaults::doubleForKey(const QString& key) const {
    if (auto v = defaults::readDouble(stored.value(key)))
        return *v;
    return defaults::readDouble(registered.value(key)).value_or(0.0);
}

std::optional<QByteArray> SimDefaults::dataForKey(const QString& key) const {
    // Registered defaults are not consulted for data, unlike for bools and doubles.
    return defaults::readData(stored.value(key));
}

void SimDefaults::write(const QString& key, const QVariant& value) {
    stored.insert(key, value);
    // Keeps repeated writes of a key, where the map holds just the last.
    writes.emplace_back(key, value);
    if (onWrite)
        onWrite(key);
}

} // namespace velmora::sim
