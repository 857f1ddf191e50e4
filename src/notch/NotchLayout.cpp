#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

void Controller::layoutNotch(bool) {}

} // namespace velmora
