#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

void Controller::toggleCover() {}
void Controller::raiseCovers() {}
void Controller::reveal() {}
void Controller::authenticationReplied(bool) {}
void Controller::uncover() {}

} // namespace velmora
