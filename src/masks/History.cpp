#include "app/Controller.h"

// Not built yet: filled in with this subsystem.
namespace velmora {

Snapshot Controller::snapshot() const { return {}; }
void Controller::recordUndo(const Snapshot&, const QString&) {}
void Controller::undo() {}
void Controller::redo() {}
void Controller::restore(const Snapshot&) {}
void Controller::beginMaskEdit(MaskPanel&) {}
void Controller::endMaskEdit(MaskPanel&) {}

} // namespace velmora
