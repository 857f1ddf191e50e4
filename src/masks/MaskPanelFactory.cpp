#include "app/Controller.h"

// Not built yet: makeMaskPanel is filled in with the mask panels.
namespace velmora {

std::shared_ptr<MaskPanel> Controller::makeMaskPanel(const MaskSpec&) { return nullptr; }

TintLayer* Controller::makeGlass(OverlayPanel& panel, bool solid, bool rounded, double, double, double density) {
    // The glass fills the panel and follows every change of its frame, so the size is the panel's.
    return panel.window().installGlass(solid, rounded, density);
}

} // namespace velmora
