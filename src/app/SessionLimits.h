#pragma once

#include "platform/Session.h"

#include <QString>
#include <QStringList>

namespace velmora {

// What works less well in `session` than on an X11 desktop, and why: one sentence each, none on
// an X11 session. `velmora status` prints them.
QStringList sessionLimits(const SessionTraits& session);

// The one status-line notice that names the limited parts; empty when nothing is limited.
QString sessionNotice(const SessionTraits& session);

// How `velmora status` names the session, e.g. "Wayland (sway) through Xwayland".
QString sessionName(const SessionTraits& session);

} // namespace velmora
