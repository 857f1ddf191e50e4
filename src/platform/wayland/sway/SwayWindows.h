#pragma once

#include "platform/wayland/WaylandWindowList.h"
#include "platform/wayland/sway/SwayIpc.h"
#include "platform/wayland/sway/SwayTree.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace velmora::wayland {

// sway's windows, Wayland and Xwayland alike, as its tree gives them. While watched, news of window
// and workspace changes arrives as events; moving or resizing a floating window sends none (sway
// 1.7), so the tree is also read at the tracking rate, and only a difference is reported. Nothing
// runs while nobody watches.
class SwayWindows : public QObject, public WaylandWindowList {
    Q_OBJECT

public:
    // Read at most this often while watched.
    static constexpr int kPollIntervalMs = 16;

    explicit SwayWindows(const QString& socketPath);

    // Whether sway answered the first request.
    bool available();
    // The views, front to back, read afresh unless the last read is younger than a poll interval.
    const std::vector<SwayView>& views() override;
    // Whether the view of `id` is anywhere in the tree (also on hidden workspaces).
    bool exists(std::int64_t id) override;
    // Call `changed` after any change of the views; an empty function stops watching.
    void watch(std::function<void()> changed) override;

private:
    bool refresh();
    void poll();

    SwayRequests requests_;
    SwayEvents events_;
    QTimer poll_;
    QElapsedTimer age_;
    std::vector<SwayView> views_;
    std::function<void()> changed_;
    bool tried_ = false;
    bool available_ = false;
};

} // namespace velmora::wayland
