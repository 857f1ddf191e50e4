#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

void Controller::startRecording(Command) {}
void Controller::stopRecording() {}
void Controller::handleRecordedKey(const KeyEvent&) {}
void Controller::resetShortcuts() {}

} // namespace velmora
