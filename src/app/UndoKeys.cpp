#include "app/Controller.h"

#include <QPointer>
#include <algorithm>

namespace velmora {

namespace {
const Shortcut kUndoShortcut{6, kCmdKey, QStringLiteral("⌘Z")};
const Shortcut kRedoShortcut{6, kCmdKey | kShiftKey, QStringLiteral("⇧⌘Z")};
constexpr double kUndoWindowSeconds = 8.0;
} // namespace

void Controller::refreshUndoKeys() {
    model.setCanUndo(!undoStack.empty());
    model.setCanRedo(!redoStack.empty());

    const bool wanted = !isCovered && !model.recording() &&
                        (model.editing() || model.expanded() || now() < undoWindowUntil);
    if (!wanted) {
        keys.unregister(kUndoHotKeyID);
        keys.unregister(kRedoHotKeyID);
        return;
    }

    QPointer<Controller> self(this);
    if (model.canUndo()) {
        keys.registerKey(kUndoHotKeyID, kUndoShortcut, [self] {
            if (self)
                self->undo();
        });
    } else {
        keys.unregister(kUndoHotKeyID);
    }
    if (model.canRedo()) {
        keys.registerKey(kRedoHotKeyID, kRedoShortcut, [self] {
            if (self)
                self->redo();
        });
    } else {
        keys.unregister(kRedoHotKeyID);
    }
}

void Controller::openUndoWindow() {
    undoWindowUntil = now() + kUndoWindowSeconds;
    undoWindowArmed = true;
    // A sleeping hover tick cannot close it: a timer does, at its end.
    if (hoverAsleep)
        armUndoWindowTimer();
    refreshUndoKeys();
}

void Controller::armUndoWindowTimer() {
    // A single firing at the deadline, instead of a tick 14 times a second.
    const double remaining = std::max(0.0, undoWindowUntil - now());
    QPointer<Controller> self(this);
    undoWindowTimer = platform_.timers.scheduleRepeating(remaining, 0, [self] {
        if (!self)
            return;
        self->undoWindowTimer.reset();
        self->closeExpiredUndoWindow(self->now());
        // A timer may fire a hair early; then it waits out the rest.
        if (self->undoWindowArmed)
            self->armUndoWindowTimer();
    });
}

void Controller::closeExpiredUndoWindow(Date now) {
    if (undoWindowArmed && now >= undoWindowUntil) {
        undoWindowArmed = false;
        undoWindowTimer.reset();
        refreshUndoKeys();
    }
}

} // namespace velmora
