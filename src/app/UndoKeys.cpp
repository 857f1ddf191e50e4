#include "app/Controller.h"

#include <QPointer>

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
    refreshUndoKeys();
}

void Controller::closeExpiredUndoWindow(Date now) {
    if (undoWindowArmed && now >= undoWindowUntil) {
        undoWindowArmed = false;
        refreshUndoKeys();
    }
}

} // namespace velmora
