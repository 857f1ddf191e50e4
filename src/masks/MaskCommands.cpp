/*
 * Carries out the commands that add, remove and clear masks, and pushes edit mode and density out
 * to the panels on screen. The three list commands share one pattern: take a snapshot, change the
 * list, then pass the snapshot to recordUndo, which also sets the message.
 */
#include "app/Controller.h"

#include <algorithm>

namespace velmora {

void Controller::addMask(const Rect& rect) {
    const Snapshot before = snapshot();
    std::optional<WindowAnchor> anchor = attachToWindow(rect);
    masks.push_back(makeMaskPanel({QUuid::createUuid(), rect, model.solid(), anchor}));

    const QString action =
        anchor ? QStringLiteral("Attached to ") + anchor->appName : QStringLiteral("Area hidden");
    // Sets its own message, so the hint below has to come later to replace it.
    recordUndo(before, action);

    // Without the user's consent the mask cannot hide itself on another tab: say so instead.
    if (anchor && model.followTabs() && !platform_.accessibility.isTrusted())
        model.setMessage(QStringLiteral("Allow Velmora in Accessibility to hide masks on other tabs"));
}

void Controller::removeMask(MaskPanel* panel) {
    if (!panel)
        return;
    const Snapshot before = snapshot();
    panel->close();
    auto it = std::find_if(masks.begin(), masks.end(), [panel](const auto& p) { return p.get() == panel; });
    if (it != masks.end()) {
        // The request usually comes from the mask's own view, still handling its event.
        releaseAfterEvent(*it);
        // The reference queued above outlives this erase; otherwise the view could be destroyed
        // while its mouse handler is still on the stack.
        std::erase_if(masks, [panel](const auto& p) { return p.get() == panel; });
    }
    recordUndo(before, QStringLiteral("Mask removed"));
}

void Controller::clearMasks() {
    if (isCovered)
        return;
    // Runs before the empty check, so a selection in progress ends even when there is nothing to
    // clear.
    endSelection();
    if (masks.empty())
        return;
    const Snapshot before = snapshot();
    for (const auto& panel : masks)
        panel->close();
    masks.clear();
    recordUndo(before, QStringLiteral("Masks cleared"));
}

void Controller::applyEditing(bool editing) {
    for (const auto& panel : masks) {
        panel->window().setIgnoresMouseEvents(!editing);
        if (panel->handle) {
            // Each view holds its own copy of the flag, and its drawing depends on it, hence the
            // redraw.
            panel->handle->editing = editing;
            panel->window().setNeedsDisplay();
        }
    }
    // Edit mode keeps ⌘Z and ⇧⌘Z available.
    refreshUndoKeys();
}

void Controller::applyDensity() {
    const double alpha = model.density();
    // Only panels already made are reached here; makeMaskPanel reads the density itself for later
    // ones.
    for (const auto& panel : masks)
        if (panel->tint)
            panel->tint->setAlpha(alpha);
    for (TintLayer* tint : coverTints)
        if (tint)
            tint->setAlpha(alpha);
}

} // namespace velmora
