#include "app/Controller.h"

#include <QPointer>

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
constexpr double kTickSeconds = 0.07;
constexpr double kTickTolerance = 0.02;
} // namespace

void Controller::startHoverTick() {
    hoverAsleep = false;
    platform_.pointer.stopWatchingMotion();
    // The tick closes the undo window itself.
    undoWindowTimer.reset();
    QPointer<Controller> self(this);
    pollTimer = platform_.timers.scheduleRepeating(kTickSeconds, kTickTolerance, [self] {
        if (self)
            self->hoverTick();
    });
}

void Controller::wakeHoverTick() {
    // A running tick keeps its rhythm.
    if (hoverAsleep && !terminated_)
        startHoverTick();
}

void Controller::hoverTick() {
    const Date t = now();
    closeExpiredUndoWindow(t);
    const Point at = platform_.pointer.location();
    const bool moved = lastPointer != at;
    lastPointer = at;
    // A pointer that went where the platform cannot follow it has left the strip, wherever it was
    // last seen.
    pointerLocated = platform_.pointer.located();
    hoverStep(t, at);

    if (!hoverTickStopsWhenIdle || !pollTimer || hoverTickNeeded(at, moved))
        return;
    // Nothing can happen until the pointer moves or the controller changes something itself: wait for
    // either instead of waking 14 times a second. The timer is dropped from inside its own callback,
    // which it allows.
    pollTimer.reset();
    hoverAsleep = true;
    if (undoWindowArmed)
        armUndoWindowTimer();
    QPointer<Controller> self(this);
    platform_.pointer.watchForMotion([self] {
        if (self)
            self->wakeHoverTick();
    });
}

bool Controller::hoverTickNeeded(Point pointer, bool moved) const {
    // A moving pointer may be on its way to the strip; one in the hit area is dwelling or held off by
    // a button; an open panel may close when left; a leave countdown runs on ticks.
    return moved || model.expanded() || leaveAt || hoverDwell != 0 ||
           (pointerLocated && notchTarget.insetBy(-kHitMargin, -kHitMargin).contains(pointer));
}

void Controller::hoverStep(Date t, Point at) {
    if (isCovered || !selectors.empty())
        return;

    const Rect hitArea = notchTarget.insetBy(-kHitMargin, -kHitMargin);
    Pointer& pointer = platform_.pointer;
    if (pointerLocated && hitArea.contains(at)) {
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
