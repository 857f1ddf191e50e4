/*
 * Undo and redo for the masks, built on whole snapshots of the list rather than on single changes.
 * An edit takes a snapshot, changes the masks and hands the old state to recordUndo, which keeps
 * it only if something differs. Undo and redo trade the current state for the top of a stack and
 * let restore rebuild the list from it. A drag spans two calls, with its starting state held in
 * editStart in between.
 */
#include "app/Controller.h"

#include <map>
#include <set>

namespace velmora {

namespace {
constexpr size_t kUndoLimit = 100;
} // namespace

Snapshot Controller::snapshot() const {
    Snapshot out;
    out.reserve(masks.size());
    for (const auto& panel : masks) {
        const Rect frame = panel->frame();
        // The tracking loop may cut an anchored mask's window down to its window's frame; the
        // record keeps the mask's own size so that undo gives the whole mask back.
        const Size size = panel->anchor ? panel->size : frame.size();
        out.push_back({panel->id, Rect(frame.origin(), size), panel->solid, panel->anchor});
    }
    return out;
}

// Call it after the edit, with the state from before it. The count and the tracking are refreshed
// even when nothing changed.
void Controller::recordUndo(const Snapshot& before, const QString& action) {
    model.setCount(static_cast<qint64>(masks.size()));
    updateTracking();
    if (before == snapshot())
        return;

    undoStack.push_back(before);
    // With 100 records held, one more edit makes 101 and the oldest goes.
    while (undoStack.size() > kUndoLimit)
        undoStack.erase(undoStack.begin());
    redoStack.clear();
    model.setMessage(action + QStringLiteral(" — ⌘Z to undo"));
    openUndoWindow();
}

void Controller::undo() {
    if (isCovered || undoStack.empty())
        return;
    Snapshot target = std::move(undoStack.back());
    undoStack.pop_back();
    // Taken before restore changes the masks; afterwards it would record the undone state itself.
    redoStack.push_back(snapshot());
    restore(target);
    model.setMessage(QStringLiteral("Undone — ⇧⌘Z to redo"));
    openUndoWindow();
}

void Controller::redo() {
    if (isCovered || redoStack.empty())
        return;
    Snapshot target = std::move(redoStack.back());
    redoStack.pop_back();
    undoStack.push_back(snapshot());
    restore(target);
    model.setMessage(QStringLiteral("Redone"));
    openUndoWindow();
}

// Masks are matched by id: those in both states keep their panel, surplus ones are closed, and
// missing ones are made anew under their recorded id, so that other records still find them.
void Controller::restore(const Snapshot& target) {
    std::set<QUuid> wanted;
    for (const MaskSpec& record : target)
        wanted.insert(record.id);

    std::map<QUuid, std::shared_ptr<MaskPanel>> kept;
    for (const auto& panel : masks) {
        if (wanted.contains(panel->id))
            kept.emplace(panel->id, panel);
        else
            panel->close();
    }

    std::vector<std::shared_ptr<MaskPanel>> list;
    list.reserve(target.size());
    for (const MaskSpec& record : target) {
        auto found = kept.find(record.id);
        if (found == kept.end()) {
            list.push_back(makeMaskPanel(record));
            continue;
        }
        MaskPanel& panel = *found->second;
        if (panel.anchor != record.anchor) {
            // The cached window and tab state belong to the old anchor.
            panel.axWindow.reset();
            panel.onOtherTab = false;
        }
        panel.anchor = record.anchor;
        panel.size = record.frame.size();
        panel.syncTie();
        if (panel.frame() != record.frame)
            panel.setFrame(record.frame);
        if (!record.anchor && panel.trackedHidden) {
            panel.trackedHidden = false;
            panel.orderFrontRegardless();
        }
        list.push_back(found->second);
    }

    masks = std::move(list);
    model.setCount(static_cast<qint64>(masks.size()));
    updateTracking();
}

void Controller::beginMaskEdit(MaskPanel& panel) {
    // The flag comes first, because syncTie reads it to untie the mask for the drag.
    panel.dragging = true;
    panel.syncTie();
    editStart = snapshot();
}

void Controller::endMaskEdit(MaskPanel& panel) {
    if (!editStart)
        return;
    const Snapshot start = std::move(*editStart);
    // Moving the value out leaves the optional engaged; the reset is what makes a second call
    // return early.
    editStart.reset();
    panel.dragging = false;
    const Rect frame = panel.frame();
    // Once the mask is anchored, snapshot() reads this size instead of the frame's.
    panel.size = frame.size();
    panel.anchor = attachToWindow(frame);
    panel.axWindow.reset();
    panel.onOtherTab = false;
    panel.syncTie();
    recordUndo(start, QStringLiteral("Mask adjusted"));
}

} // namespace velmora
