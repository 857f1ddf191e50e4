#include "app/Controller.h"
#include "masks/SelectionView.h"

#include <QPointer>

namespace velmora {

namespace {
const Shortcut kEscapeShortcut{53, 0, QStringLiteral("⎋")};
} // namespace

void Controller::beginSelection() {
    if (isCovered)
        return;
    endSelection();
    collapse();

    QPointer<Controller> self(this);
    const Point pointer = platform_.pointer.location();
    for (const Screen& screen : platform_.screens.screens()) {
        auto overlay = std::make_shared<OverlayPanel>(
            platform_.panels.makePanel(PanelKind::selection, screen.frame, selectionLevel()));
        auto view = std::make_unique<SelectionView>(screen.frame.size());
        std::weak_ptr<OverlayPanel> weak = overlay;
        view->complete = [self, weak](Rect rect) {
            if (auto o = weak.lock(); o && self)
                self->completeSelection(*o, rect);
        };
        view->cancel = [self] {
            if (self)
                self->endSelection();
        };
        overlay->setContentView(std::move(view));
        selectors.push_back(overlay);
        overlay->orderFrontRegardless();
        // The overlay under the pointer takes the keyboard, so that it sees Escape.
        if (screen.frame.contains(pointer))
            overlay->window().makeKey();
    }

    // Escape ends the selection wherever the keyboard is; the key overlay handles it too, so a
    // refused hot key needs no report.
    keys.registerKey(kEscapeHotKeyID, kEscapeShortcut, [self] {
        if (self)
            self->endSelection();
    });
}

void Controller::endSelection() {
    keys.unregister(kEscapeHotKeyID);
    for (auto& overlay : selectors) {
        overlay->close();
        // A selection usually ends inside one overlay's own event handler.
        releaseAfterEvent(std::move(overlay));
    }
    selectors.clear();
    // Hovering, held off during the selection, resumes where the pointer rests.
    wakeHoverTick();
}

void Controller::completeSelection(OverlayPanel& overlay, const Rect& rect) {
    const Rect frame = overlay.frame();
    const Rect onScreen = rect.offsetBy(frame.x, frame.y);
    // The overlays go first, so that the new mask finds the window beneath it, not an overlay.
    endSelection();
    addMask(onScreen);
}

} // namespace velmora
