#pragma once

#include "platform/Application.h"

namespace velmora::x11 {

// The Qt application as a background utility: its windows bypass the window manager (so no
// taskbar entry) and closing windows never quits it.
class X11Application : public Application {
public:
    void setAccessoryPolicy() override;
    // Qt's text fields already answer the standard editing keys; there is no menu bar to fill.
    void installEditMenu(const std::vector<MenuItem>& items) override;
    void terminate() override;
    qint64 processId() const override;
};

} // namespace velmora::x11
