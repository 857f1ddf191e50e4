#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

std::shared_ptr<MaskPanel> Controller::makeMaskPanel(const MaskSpec&) { return nullptr; }
TintLayer* Controller::makeGlass(OverlayPanel&, bool, bool, double, double, double) { return nullptr; }

} // namespace velmora
