#include "app/Controller.h"

#include <QPointer>

namespace velmora {

std::shared_ptr<MaskPanel> Controller::makeMaskPanel(const MaskSpec& spec) {
    auto panel = std::make_shared<MaskPanel>(platform_.panels.makePanel(PanelKind::mask, spec.frame, maskLevel()));
    panel->id = spec.id;
    panel->solid = spec.solid;
    panel->anchor = spec.anchor;
    panel->size = spec.frame.size();
    panel->tint = makeGlass(*panel, spec.solid, true, spec.frame.width, spec.frame.height, model.density());

    auto view = std::make_unique<MaskView>();
    view->editing = model.editing();

    // The view lives inside the panel and the panel inside `masks`: the actions must not keep
    // either alive, and must do nothing once the mask or the controller is gone.
    QPointer<Controller> self(this);
    std::weak_ptr<MaskPanel> weak = panel;
    view->beginEdit = [self, weak] {
        if (auto p = weak.lock(); p && self)
            self->beginMaskEdit(*p);
    };
    view->endEdit = [self, weak] {
        if (auto p = weak.lock(); p && self)
            self->endMaskEdit(*p);
    };
    view->remove = [self, weak] {
        if (auto p = weak.lock(); p && self)
            self->removeMask(p.get());
    };

    panel->handle = view.get();
    panel->setContentView(std::move(view));
    panel->window().setNeedsDisplay();
    // In normal use the pointer passes through a mask to whatever lies beneath it.
    panel->window().setIgnoresMouseEvents(!model.editing());
    panel->syncTie();
    panel->orderFrontRegardless();
    return panel;
}

TintLayer* Controller::makeGlass(OverlayPanel& panel, bool solid, bool rounded, double, double, double density) {
    // The glass fills the panel and follows every change of its frame, so the size is the panel's.
    return panel.window().installGlass(solid, rounded, density);
}

void Controller::releaseAfterEvent(std::shared_ptr<OverlayPanel> panel) {
    if (!panel)
        return;
    closedPanels.push_back(std::move(panel));
    QPointer<Controller> self(this);
    platform_.timers.postToMain([self] {
        if (self)
            self->closedPanels.clear();
    });
}

} // namespace velmora
