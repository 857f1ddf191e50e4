/*
 * Gives the password prompt the keyboard and the top place on an X server, using Qt's own xcb
 * connection. rememberFocus() has to run before grabKeyboard(), which moves the focus; afterwards
 * releaseKeyboard() ends the grab and restoreFocus() hands the focus back. The stack methods work
 * through the shared X11Stacking and do nothing without one, while keepOnTop() raises the window
 * by itself. Without an X connection the xcb steps are skipped and the grab reports failure.
 */
#include "platform/x11/auth/X11PromptSeat.h"

#include "platform/x11/panels/X11Stacking.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <limits>
#include <xcb/xcb.h>

namespace velmora::x11 {

namespace {

// The prompt stands above every other window of ours, the lowered covers included.
constexpr int promptLevel = std::numeric_limits<int>::max();

xcb_connection_t* xcbConnection() {
    // Null when Qt runs on a platform other than X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t windowOf(QWidget& prompt) {
    // winId() creates the native window if there is none yet, so this also works before the prompt
    // is shown.
    return static_cast<xcb_window_t>(prompt.winId());
}

} // namespace

void X11PromptSeat::nameWindow(QWidget& prompt) {
    xcb_connection_t* connection = xcbConnection();
    if (!connection)
        return;
    static const char windowClass[] = "velmora\0Velmora";
    // WM_CLASS holds two strings, instance and class, each ended by a null. sizeof counts the
    // literal's closing null too: 7 + 1 + 7 + 1 = 16 bytes.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, windowOf(prompt), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof(windowClass), windowClass);
}

void X11PromptSeat::rememberFocus(QWidget& prompt) {
    xcb_connection_t* connection = xcbConnection();
    if (!connection)
        return;
    const xcb_window_t window = windowOf(prompt);
    auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    // If the prompt already has the focus, 0 is stored and there is nothing to restore. A second
    // call after the grab would therefore lose the earlier window.
    m_previousFocus = focus && focus->focus != window ? focus->focus : 0;
    std::free(focus);
}

bool X11PromptSeat::grabKeyboard(QWidget& prompt) {
    xcb_connection_t* connection = xcbConnection();
    if (!connection)
        return false;
    const xcb_window_t window = windowOf(prompt);
    auto* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    // The server refuses both focus and grab for a window that isn't viewable, so an unmapped
    // prompt returns false before anything changes.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return false;

    // Bypassing the window manager, nobody else gives this window the focus.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    auto* grab = xcb_grab_keyboard_reply(
        connection,
        xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    // Fails, for instance, while another client holds the keyboard. The focus request has been
    // sent by then, so false does not mean the focus stayed put.
    m_grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(grab);
    return m_grabbed;
}

void X11PromptSeat::releaseKeyboard() {
    if (!m_grabbed)
        return;
    m_grabbed = false;
    if (xcb_connection_t* connection = xcbConnection()) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        // An ungrab has no reply to wait for; without the flush it could sit in the output buffer
        // and leave the keyboard held.
        xcb_flush(connection);
    }
}

void X11PromptSeat::restoreFocus() {
    const xcb_window_t previous = m_previousFocus;
    m_previousFocus = 0;
    xcb_connection_t* connection = xcbConnection();
    // Neither value is a real window, so there is nothing to give the focus back to.
    if (!connection || previous == XCB_NONE || previous == XCB_INPUT_FOCUS_POINTER_ROOT)
        return;
    // The window may have gone while the prompt was open; its error is expected and dropped.
    const xcb_void_cookie_t cookie =
        xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_POINTER_ROOT, previous, XCB_CURRENT_TIME);
    // Waits for the server's verdict and takes the error here, which keeps it out of Qt's event
    // queue.
    std::free(xcb_request_check(connection, cookie));
}

void X11PromptSeat::keepOnTop(QWidget& prompt) {
    xcb_connection_t* connection = xcbConnection();
    if (!connection || !prompt.isVisible())
        return;
    const xcb_window_t window = windowOf(prompt);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return;
    const int count = xcb_query_tree_children_length(tree);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // The tree lists children from bottom to top, so the last is the topmost: with 5, 8, 3 it is
    // 3. A prompt already there is left alone, which spares a needless restacking request.
    const bool onTop = count > 0 && children[count - 1] == window;
    std::free(tree);
    if (!onTop) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection);
    }
}

void X11PromptSeat::joinStack(QWidget& prompt) {
    if (!m_stacking)
        return;
    // Called for its side effect: windowHandle() may be null until the native window exists.
    prompt.winId();
    m_stacking->add(prompt.windowHandle(), promptLevel, true); // firm: back on top at once
}

void X11PromptSeat::restack() {
    if (m_stacking)
        m_stacking->restack();
}

void X11PromptSeat::leaveStack(QWidget& prompt) {
    if (m_stacking)
        m_stacking->remove(prompt.windowHandle());
}

} // namespace velmora::x11
