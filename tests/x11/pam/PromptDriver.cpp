/*
 * Drives widgets through the X server and observes them from outside: input goes through the
 * xdotool program, and state is read back over short-lived xcb connections separate from Qt's.
 * Input calls block without turning this process's event loop, so a test that needs the widget to
 * react must turn it afterwards, for example with waitUntil. Failures come back as false or as
 * default values.
 */
#include "PromptDriver.h"

#include <QEventLoop>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace velmora::test {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so a zero timeout still gets one test, and a
    // result that arrives during the last 5 ms slice counts.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // This branch is also taken when the program cannot be started. After a kill, the second wait
    // collects the process before QProcess is destroyed.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool typeKeys(const QString& text, const QString& finalKey)
{
    // The "--" ends option parsing, so text such as "-x" is typed and not read as a flag.
    if (!text.isEmpty() && !xdotool({"type", "--delay", "5", "--", text}))
        return false;
    return finalKey.isEmpty() || xdotool({"key", finalKey});
}

bool clickOn(const QWidget& widget)
{
    const QPoint centre = widget.mapToGlobal(widget.rect().center());
    return xdotool({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())})
        && xdotool({"click", "1"});
}

bool keyboardIsFree()
{
    // The server refuses a grab as already taken only when a different client holds it, so the
    // probe needs a connection of its own.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* grab = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool free = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(grab);
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_disconnect(connection);
    return free;
}

} // namespace velmora::test

namespace velmora::test {

WindowIdentity windowIdentity(const QWidget& window)
{
    WindowIdentity identity;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) {
        const auto id = static_cast<xcb_window_t>(window.winId());
        // The length is in four-byte units, so 64 asks for at most 256 bytes. Copying by explicit
        // length keeps the NUL between instance and class.
        auto* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        if (property)
            identity.windowClass = QByteArray(static_cast<const char*>(xcb_get_property_value(property)),
                                              xcb_get_property_value_length(property));
        std::free(property);
        auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
        identity.overrideRedirect = attributes && attributes->override_redirect;
        std::free(attributes);
    }
    xcb_disconnect(connection);
    return identity;
}

} // namespace velmora::test
