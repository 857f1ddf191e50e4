/*
 * Starts real programs as child processes and makes raw X windows for tests, then reads the result
 * back through command-line tools or an xcb connection. A window manager or terminal object owns
 * its child process, and its constructor polls until the effect is visible on the server or
 * throws, so a constructed object is ready for use. Polling goes through `waitFor`, which turns
 * the Qt event loop between checks, while `run` blocks without turning it. `Client` queues
 * requests on its own connection: `create` leaves them in the buffer, so a later call that
 * flushes, such as `map`, must follow before the server sees the window.
 */
#include "XTestSupport.h"

#include "XSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace velmora::x11::test {

bool waitFor(const std::function<bool()>& condition, double seconds) {
    // The fraction survives as milliseconds: 0.5 becomes 500. The condition is tested before the
    // deadline, so it is evaluated at least once even for 0 seconds.
    return testing::waitUntil(condition, static_cast<int>(seconds * 1000));
}

// Failure is not reported: a program that cannot start gives an empty string, which the callers
// here parse as no match. One still running after 10 seconds is killed when `process` goes out of
// scope.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

Child::Child(const QString& program, const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, arguments);
    // Success here means only that the program was launched. It may not have a window yet, so
    // callers that need one must poll for it.
    if (!process_.waitForStarted(5000))
        throw std::runtime_error(("cannot start " + program).toStdString());
}

Child::~Child() { stop(); }

// Asks politely first, then kills after 3 seconds; the second wait reaps the killed process. A
// repeated call finds it not running and returns at once, which lets the destructor follow an
// explicit stop.
void Child::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

namespace {

// The window the root's _NET_SUPPORTING_WM_CHECK names, when that window names itself.
bool windowManagerRuns() {
    const QString root = run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("# (0x[0-9a-f]+)")).match(root);
    if (!m.hasMatch())
        return false;
    // The root property can outlive the window manager that set it, so the named window is asked
    // too. If the root gives `# 0x400003`, that window must report 0x400003 as well; a vanished
    // window yields no such output and counts as no manager.
    const QString self = run(QStringLiteral("xprop"), {"-id", m.captured(1), "_NET_SUPPORTING_WM_CHECK"});
    return self.contains(m.captured(1));
}

} // namespace

WindowManager::WindowManager() {
    QFile rc(dir_.filePath(QStringLiteral("rc.xml")));
    rc.open(QIODevice::WriteOnly);
    rc.write(R"(<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme><animateIconify>no</animateIconify></theme>
  <desktops><number>2</number></desktops>
  <placement><policy>Smart</policy></placement>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
)");
    // Closing writes out the buffered text, which has to be on disk before openbox reads the file.
    rc.close();
    openbox_ = std::make_unique<Child>(QStringLiteral("openbox"),
                                       QStringList{"--sm-disable", "--config-file", rc.fileName()});
    if (!waitFor(windowManagerRuns, 10))
        throw std::runtime_error("openbox did not start");
}

WindowManager::~WindowManager() { stop(); }

void WindowManager::stop() {
    if (!openbox_)
        return;
    openbox_->stop();
    openbox_.reset();
    // Waits until the server no longer shows a manager, so that what runs next does not meet the
    // old one. After 5 seconds it goes on regardless.
    waitFor([] { return !windowManagerRuns(); }, 5);
}

XTerm::XTerm(const QString& title, const QString& geometry) {
    // The FIFO has to exist before the shell starts, or the redirection in the loop fails. In the
    // loop text `arg` replaces `%1` alone and leaves the `%s` meant for printf.
    const QString fifo = dir_.filePath(QStringLiteral("titles"));
    ::mkfifo(fifo.toLocal8Bit().constData(), 0600);
    // The loop sets each line read from the FIFO as the title; the FIFO is reopened per line.
    const QString loop = QStringLiteral("while :; do read t < '%1' && printf '\\033]0;%s\\007' \"$t\"; done").arg(fifo);
    child_ = std::make_unique<Child>(QStringLiteral("xterm"),
                                     QStringList{"-geometry", geometry, "-T", title, "-e", "sh", "-c", loop});
    const QString pid = QString::number(child_->pid());
    // The result of the wait is not needed: on a timeout `window_` is still XCB_NONE, which the
    // check below catches. xdotool prints ids in decimal, and the first visible one is taken.
    waitFor([&] {
        const QStringList ids = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", pid}).split('\n', Qt::SkipEmptyParts);
        if (ids.isEmpty())
            return false;
        window_ = ids.first().toUInt();
        return true;
    }, 10);
    if (window_ == XCB_NONE)
        throw std::runtime_error("xterm did not show its window");
}

XTerm::~XTerm() { close(); }

void XTerm::setTitle(const QString& title) {
    const QByteArray path = dir_.filePath(QStringLiteral("titles")).toLocal8Bit();
    // The shell opens the FIFO anew for each line (and only once it has started): until it listens,
    // opening for writing fails with ENXIO, so wait for a reader instead of losing the title.
    int fd = -1;
    waitFor([&] { return (fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10);
    if (fd < 0)
        return;
    // The newline ends the shell's `read`, so the title must not contain one itself. That `read`
    // also trims blanks at both ends and treats backslashes as escapes. Nothing waits for xterm to
    // apply the title, so callers have to poll for it.
    const QByteArray line = title.toUtf8() + '\n';
    [[maybe_unused]] const auto written = ::write(fd, line.constData(), static_cast<std::size_t>(line.size()));
    ::close(fd);
}

void XTerm::close() {
    if (child_)
        child_->stop();
    // After this `pid()` must not be called, as it dereferences `child_`; `window()` still returns
    // the old id.
    child_.reset();
}

Client::Client() {
    c_ = xcb_connect(nullptr, nullptr);
    // `xcb_connect` returns an object even when it fails, so the error has to be tested before the
    // setup data is read.
    if (xcb_connection_has_error(c_))
        throw std::runtime_error("no X server");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

Client::~Client() { xcb_disconnect(c_); }

// Creates the atom if the server does not know it, at the cost of one round trip per call.
// XCB_NONE means that no reply came.
xcb_atom_t Client::atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
}

xcb_window_t Client::create(int x, int y, int width, int height, bool overrideRedirect) {
    const xcb_window_t w = xcb_generate_id(c_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    // The values must follow the order of the mask bits, back pixel before override-redirect,
    // whatever order the mask names them in.
    const std::uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // Ask the window manager to keep the position we give.
    const std::uint32_t hints[18] = {1u | 4u, 0, 0, 0, 0};
    // The property is 18 words of 32 bits. The first holds the flags, 1 | 4 = 5, for a position
    // set by the user and by the program; the rest stay zero because no size limits are given.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    return w;
}

void Client::setProperty(xcb_window_t w, const char* name, xcb_atom_t type, int format, const void* data,
                         std::uint32_t count) {
    // `count` is in units of `format` bits, not bytes: format 32 with count 1 reads 4 bytes from
    // `data`. Type and content are not checked against each other, so a test can write a malformed
    // property.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), type, static_cast<std::uint8_t>(format), count, data);
    xcb_flush(c_);
}

void Client::setCardinal(xcb_window_t w, const char* name, std::uint32_t value) {
    setProperty(w, name, XCB_ATOM_CARDINAL, 32, &value, 1);
}

void Client::setAtoms(xcb_window_t w, const char* name, const std::vector<const char*>& atoms) {
    std::vector<xcb_atom_t> values;
    for (const char* a : atoms)
        values.push_back(atom(a));
    setProperty(w, name, XCB_ATOM_ATOM, 32, values.data(), static_cast<std::uint32_t>(values.size()));
}

void Client::setString(xcb_window_t w, const char* name, const char* type, const QByteArray& bytes) {
    // The size leaves out the terminating null; a property that needs one must have it within
    // `bytes`.
    setProperty(w, name, atom(type), 8, bytes.constData(), static_cast<std::uint32_t>(bytes.size()));
}

void Client::map(xcb_window_t w) { xcb_map_window(c_, w); xcb_flush(c_); }
void Client::unmap(xcb_window_t w) { xcb_unmap_window(c_, w); xcb_flush(c_); }
void Client::destroy(xcb_window_t w) { xcb_destroy_window(c_, w); xcb_flush(c_); }

void Client::raise(xcb_window_t w) {
    const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    xcb_flush(c_);
}

void Client::move(xcb_window_t w, int x, int y) {
    // Negative positions survive the cast: -5 becomes 0xFFFFFFFB, whose low 16 bits the server
    // reads as -5 again.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c_);
}

// The server handles one connection's requests in order, so the reply to this cheap query shows
// that the earlier ones are done.
void Client::sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

std::optional<QRect> outerFrame(xcb_window_t window) {
    QString id = QStringLiteral("0x%1").arg(window, 0, 16);
    // Climbs one parent per pass until the parent is the root. For a window in a frame, the first
    // pass moves `id` to the frame and the second stops there. A window directly under the root
    // stops at once, and the bound of 8 ends the climb in a deeper tree at the level reached.
    for (int depth = 0; depth < 8; ++depth) {
        const QString tree = run(QStringLiteral("xwininfo"), {"-id", id, "-tree"});
        const auto root = QRegularExpression(QStringLiteral("Root window id: (0x[0-9a-f]+)")).match(tree);
        const auto parent = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(tree);
        if (!root.hasMatch() || !parent.hasMatch())
            return std::nullopt;
        if (parent.captured(1) == root.captured(1))
            break;
        id = parent.captured(1);
    }
    const QString info = run(QStringLiteral("xwininfo"), {"-id", id});
    auto number = [&](const char* label) {
        return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label))).match(info).captured(1).toInt();
    };
    // xwininfo gives the size without the border but the corner with it, so only the size is
    // corrected: width 100 with border 2 gives 104. A label that is not found counts as 0.
    const int border = number("Border width");
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width") + 2 * border,
                 number("Height") + 2 * border);
}

} // namespace velmora::x11::test
