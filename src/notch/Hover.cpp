#include "app/Controller.h"

namespace velmora {

namespace {
// The pointer counts as over the notch this far outside the panel's target frame.
constexpr double kHitMargin = 6.0;
// Consecutive ticks over the notch before it opens: a pointer merely passing by stays one tick.
constexpr qint64 kDwellTicksToOpen = 2;
constexpr double kLeaveDelaySeconds = 0.35;
// The leave delay is a whole number of tick intervals, so a tick is due right at the leave moment;
// a clock that adds up intervals can read a hair early there, and the close must not wait a tick more.
constexpr double kClockSlack = 0.001;
} // namespace

void Controller::hoverTick() {
    const Date t = now();
    closeExpiredUndoWindow(t);
    if (isCovered || !selectors.empty())
        return;

    const Rect hitArea = notchTarget.insetBy(-kHitMargin, -kHitMargin);
    Pointer& pointer = platform_.pointer;
    if (hitArea.contains(pointer.location())) {
        leaveAt.reset();
        // A held button means a drag passing by (or a slider in the panel): it never opens it.
        if (hoverSuppressed || model.expanded() || !model.hoverExpand() || pointer.pressedButtons() != 0)
            return;
        if (++hoverDwell < kDwellTicksToOpen)
            return;
        expand();
        return;
    }

    hoverDwell = 0;
    hoverSuppressed = false;
    const bool mayClose = model.expanded() && !model.pinned() && !model.recording() && t >= holdOpenUntil &&
                          pointer.pressedButtons() == 0;
    if (!mayClose) {
        leaveAt.reset();
        return;
    }
    if (!leaveAt)
        leaveAt = t + kLeaveDelaySeconds;
    else if (t + kClockSlack >= *leaveAt)
        collapse();
}

void Controller::expand() {
    model.setExpanded(true);
    leaveAt.reset();
    hoverDwell = 0;
    layoutNotch(true);
    refreshUndoKeys();
}

void Controller::collapse() {
    stopRecording();
    model.setPinned(false);
    // The next opening always shows the main page.
    model.setPage(Page::main);
    model.setExpanded(false);
    leaveAt.reset();
    hoverDwell = 0;
    layoutNotch(true);
    refreshUndoKeys();
}

void Controller::togglePanel() {
    if (isCovered)
        return;
    if (model.expanded() && model.pinned()) {
        // The pointer may still rest on the strip; it must leave once before hovering opens it again.
        hoverSuppressed = true;
        collapse();
        return;
    }
    // A panel opened by hovering becomes pinned and stays until the next toggle.
    model.setPinned(true);
    expand();
}

void Controller::showPage(Page page) {
    // Leaving the settings page ends a shortcut capture in progress.
    if (page == Page::main)
        stopRecording();
    model.setPage(page);
    // The pages differ in height.
    layoutNotch(true);
}

} // namespace velmora
