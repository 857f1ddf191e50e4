#pragma once

#include "platform/Session.h"

#include <QProcessEnvironment>

namespace velmora::desktop {

// The session as its environment describes it: XDG_SESSION_TYPE=wayland or a WAYLAND_DISPLAY makes
// it a Wayland one; SWAYSOCK, XDG_CURRENT_DESKTOP and KDE_FULL_SESSION name the compositor. Whether
// Wayland windows can be listed is for the caller to say once it has tried.
SessionTraits
detectSession(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace velmora::desktop
