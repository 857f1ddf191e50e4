#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace velmora::desktop {

// A combination in the shortcut notation of the desktop portals ("CTRL+SHIFT+a", "LOGO+F5"): the
// modifiers CTRL, ALT, SHIFT, LOGO and the XKB name of the key that lies at the key code's place on a US
// keyboard. `keyCode` and `modifiers` are the hot-key service's (0x100 command = LOGO, 0x200 shift,
// 0x800 option = ALT, 0x1000 control). None for a key without a name here.
std::optional<QString> xdgTrigger(std::uint32_t keyCode, std::uint32_t modifiers);

} // namespace velmora::desktop
