#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

void Controller::addMask(const Rect&) {}
void Controller::removeMask(MaskPanel*) {}
void Controller::clearMasks() {}
void Controller::applyEditing(bool) {}
void Controller::applyDensity() {}

} // namespace velmora
