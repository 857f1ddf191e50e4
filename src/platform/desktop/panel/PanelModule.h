#pragma once

#include "platform/desktop/panel/PanelViews.h"

#include <QString>
#include <memory>

namespace velmora::desktop {

// Loads the control panel's views from the panel module that comes with the program: beside the
// executable in a build tree, in the package's library folder once installed. Found only relative
// to the executable, never through a path from the environment. Null, with the reason in `error`,
// when the module is missing or not ours.
std::unique_ptr<PanelViews> loadPanelViews(QString* error);

} // namespace velmora::desktop
