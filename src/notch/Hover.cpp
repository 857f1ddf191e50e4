#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

void Controller::hoverTick() {}
void Controller::expand() {}
void Controller::collapse() {}
void Controller::togglePanel() {}
void Controller::showPage(Page) {}

} // namespace velmora
