/*
 * Keeps a cached list of sway's windows and tells one watcher when it changes. Events and the
 * timer both end in `poll`, which reads the tree again and compares it with the list held before;
 * an event's content is ignored and only triggers the read. `views` shares that cache and its age
 * clock.
 */
#include "platform/wayland/sway/SwayWindows.h"

#include <algorithm>

namespace velmora::wayland {

namespace {

bool sameViews(const std::vector<SwayView>& a, const std::vector<SwayView>& b) {
    // The comparison goes position by position, so a mere change of stacking order counts as a
    // change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SwayView& x, const SwayView& y) {
        return x.id == y.id && x.rect == y.rect && x.visible == y.visible && x.name == y.name;
    });
}

} // namespace

SwayWindows::SwayWindows(const QString& socketPath)
    : requests_(socketPath), events_(socketPath, [this](std::uint32_t, const QByteArray&) { poll(); }) {
    poll_.setInterval(kPollIntervalMs);
    poll_.setTimerType(Qt::PreciseTimer);
    connect(&poll_, &QTimer::timeout, this, &SwayWindows::poll);
}

bool SwayWindows::available() {
    if (!tried_) {
        tried_ = true;
        available_ = refresh();
    }
    return available_;
}

bool SwayWindows::refresh() {
    const std::optional<QByteArray> tree = requests_.request(SwayMessage::getTree);
    // Restarted after a failed request too, so that callers of `views` do not each wait out the
    // timeout in quick succession.
    age_.start();
    if (!tree) {
        views_.clear();
        return false;
    }
    views_ = parseSwayTree(*tree);
    return true;
}

const std::vector<SwayView>& SwayWindows::views() {
    if (!age_.isValid() || age_.elapsed() >= kPollIntervalMs)
        refresh();
    return views_;
}

bool SwayWindows::exists(std::int64_t id) {
    const std::vector<SwayView>& all = views();
    return std::any_of(all.begin(), all.end(), [id](const SwayView& v) { return v.id == id; });
}

void SwayWindows::watch(std::function<void()> changed) {
    changed_ = std::move(changed);
    if (!changed_) {
        poll_.stop();
        events_.stop();
        return;
    }
    // The result can be ignored: without events, the timer still finds the changes.
    events_.subscribe(R"(["window","workspace"])");
    poll_.start();
}

void SwayWindows::poll() {
    if (!changed_)
        return;
    const std::vector<SwayView> before = views_;
    refresh();
    if (!sameViews(before, views_))
        changed_();
}

} // namespace velmora::wayland
