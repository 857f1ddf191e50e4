#pragma once

#include "platform/View.h"

class QKeyEvent;

namespace velmora::x11 {

// A Qt key press as the logic sees key presses: virtual key code, modifier flags, and the
// characters the key types without modifiers.
KeyEvent toKeyEvent(const QKeyEvent& event);

} // namespace velmora::x11
