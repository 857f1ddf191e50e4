#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

void Controller::updateTracking() {}
void Controller::track() {}
void Controller::attachmentSettingsChanged() {}

} // namespace velmora
