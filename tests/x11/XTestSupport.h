#pragma once

// Helpers for tests against the private X server: real programs (openbox, xterm, xdotool) as
// child processes that are always stopped, tiny windows with whatever properties a test needs,
// and waiting for a condition with a deadline.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

namespace velmora::x11::test {

// Runs the event loop until `condition` holds or `seconds` pass; returns whether it held.
bool waitFor(const std::function<bool()>& condition, double seconds = 15.0);

// Runs a program to its end and returns its standard output.
QString run(const QString& program, const QStringList& arguments);

// A program that runs for the length of a test and is stopped (and reaped) when it ends.
class Child {
public:
    Child(const QString& program, const QStringList& arguments);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    qint64 pid() const { return process_.processId(); }
    void stop();

private:
    QProcess process_;
};

// openbox with two desktops and no animations, running until the object goes.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    void stop();

private:
    QTemporaryDir dir_;
    std::unique_ptr<Child> openbox_;
};

// An xterm whose title the test sets through a FIFO (xterm ignores synthetic key events).
class XTerm {
public:
    explicit XTerm(const QString& title = QStringLiteral("Inbox"), const QString& geometry = QStringLiteral("80x24+200+150"));
    ~XTerm();
    xcb_window_t window() const { return window_; }
    qint64 pid() const { return child_->pid(); }
    void setTitle(const QString& title);
    void close();

private:
    QTemporaryDir dir_;
    std::unique_ptr<Child> child_;
    xcb_window_t window_ = XCB_NONE;
};

// A connection of the test's own that makes plain windows with any properties, well formed or not.
class Client {
public:
    Client();
    ~Client();
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }
    xcb_atom_t atom(const char* name);

    xcb_window_t create(int x, int y, int width, int height, bool overrideRedirect = false);
    void setProperty(xcb_window_t w, const char* name, xcb_atom_t type, int format, const void* data, std::uint32_t count);
    void setCardinal(xcb_window_t w, const char* name, std::uint32_t value);
    void setAtoms(xcb_window_t w, const char* name, const std::vector<const char*>& atoms);
    void setString(xcb_window_t w, const char* name, const char* type, const QByteArray& bytes);
    void map(xcb_window_t w);
    void unmap(xcb_window_t w);
    void destroy(xcb_window_t w);
    void raise(xcb_window_t w);
    void move(xcb_window_t w, int x, int y);
    // Waits until the server has handled every request sent so far.
    void sync();

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

// The outer rectangle (border included) of the child of the root that holds `window`, in root
// coordinates, as xwininfo reports it: the frame a person sees.
std::optional<QRect> outerFrame(xcb_window_t window);

} // namespace velmora::x11::test
