#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

void Controller::beginSelection() {}
void Controller::endSelection() {}
void Controller::completeSelection(OverlayPanel&, const Rect&) {}

} // namespace velmora
