#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace velmora::x11 {

// Qt's own connection to the X server, or none when Qt does not run on xcb.
xcb_connection_t* connection();
// The root window of Qt's screen.
std::uint32_t rootWindow();

} // namespace velmora::x11
