#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace velmora {

// One item of the Edit menu: a title, the standard editing action it sends to the focused text
// field, and its key equivalent (with the command modifier implied).
struct MenuItem {
    QString title;
    QString action;
    QString keyEquivalent;
};

// The application itself: its place on the desktop, its menu and its end.
class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    // Run as a background utility: no taskbar entry, no menu bar, no quitting on the last window.
    virtual void setAccessoryPolicy() = 0;
    // Install the main menu that gives text fields in our panels their editing key equivalents.
    virtual void installEditMenu(const std::vector<MenuItem>& items) = 0;
    // Ask the application to end; the controller's termination runs before it does.
    virtual void terminate() = 0;
    // Our own process id, so that our windows never count as another application's.
    virtual qint64 processId() const = 0;
};

} // namespace velmora
