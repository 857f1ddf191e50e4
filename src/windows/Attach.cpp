#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

std::optional<WindowAnchor> Controller::attachToWindow(const Rect&) { return std::nullopt; }
void Controller::promptForAccessibility() {}

} // namespace velmora
