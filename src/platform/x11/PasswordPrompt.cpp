/*
 * Shows a password dialog that bypasses the window manager and therefore looks after its own
 * focus, keyboard and stacking. `open` resets the dialog, remembers who had the focus, shows the
 * window and tries to grab the keyboard; one timer repeats that try and another keeps the window
 * on top. `submit` passes the typed text to `onSubmit`, and the owner answers with `showChecking`,
 * `showRetry` or `dismiss`. `m_checking` blocks a second submit meanwhile. `dismiss` undoes
 * `open`: it frees the keyboard, hides the window and gives the focus back.
 */
#include "platform/x11/PasswordPrompt.h"

#include "platform/x11/PamCheck.h"
#include "platform/x11/SecretBuffer.h"
#include "platform/x11/SecretField.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace velmora::x11 {

namespace {

// Null without an application or when Qt does not run on X11; the callers then skip their X
// requests.
xcb_connection_t* xcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// How long the prompt keeps trying to take the keyboard from a client that holds it.
constexpr int keyboardRetryInterval = 50;
// The first try comes at once and 39 more follow 50 ms apart, so the prompt gives up after about
// two seconds.
constexpr int keyboardAttemptsMax = 40;
// How often the prompt checks that nothing was stacked above it.
constexpr int topWatchInterval = 250;

} // namespace

PasswordPrompt::PasswordPrompt()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Velmora authentication"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);

    auto* heading = new QLabel(QStringLiteral("Velmora authentication"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    heading->setFont(headingFont);

    m_reason = new QLabel(this);
    m_reason->setWordWrap(true);
    // The text includes the caller's reason and the user name; any markup in them is shown as it
    // stands.
    m_reason->setTextFormat(Qt::PlainText);

    m_field = new SecretField(this);
    auto* fieldLabel = new QLabel(tr("Password:"), this);
    fieldLabel->setBuddy(m_field);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);

    // The buttons never take focus: typing always lands in the field, Enter and Escape in the prompt.
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setFocusPolicy(Qt::NoFocus);
    // Outside a QDialog this does not make Enter press the button; `keyPressEvent` does that work.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &PasswordPrompt::submit);
    connect(m_cancel, &QPushButton::clicked, this, &PasswordPrompt::cancel);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(fieldLabel);
    fieldRow->addWidget(m_field, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(m_reason);
    layout->addLayout(fieldRow);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    // With the width fixed, wrapped text can only change the height, which `adjustSize` then
    // follows.
    setFixedWidth(440);

    m_keyboardRetry.setInterval(keyboardRetryInterval);
    connect(&m_keyboardRetry, &QTimer::timeout, this, &PasswordPrompt::takeKeyboard);
    m_topWatch.setInterval(topWatchInterval);
    connect(&m_topWatch, &QTimer::timeout, this, &PasswordPrompt::stayOnTop);
}

PasswordPrompt::~PasswordPrompt()
{
    releaseKeyboard();
}

void PasswordPrompt::open(const QString& reason)
{
    const QString user = QString::fromStdString(currentUserName());
    m_reason->setText(user.isEmpty()
                          ? tr("Enter your password to %1.").arg(reason)
                          : tr("Enter the password for \u201C%1\u201D to %2.").arg(user, reason));
    // The same prompt serves one request after another, so whatever the last one left is reset
    // first.
    m_field->clear();
    m_status->clear();
    m_status->hide();
    m_checking = false;
    m_field->setEnabled(true);
    m_ok->setEnabled(true);

    // Sized before it is placed, because the centring uses the window's width.
    adjustSize();
    centreOnPointerScreen();
    const auto window = static_cast<xcb_window_t>(winId()); // its class is set before it maps
    setWindowClass();
    // Asked only while the prompt is hidden: once it is up, it may hold the focus itself, and the
    // window remembered earlier must be kept.
    if (xcb_connection_t* connection = xcbConnection(); connection && !isVisible()) {
        auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        m_previousFocus = focus && focus->focus != window ? focus->focus : 0;
        std::free(focus);
    }
    show();
    raise();
    m_field->setFocus();
    m_keyboardAttempts = 0;
    // The server may not have mapped the window yet, in which case the retry timer carries on.
    takeKeyboard();
    m_topWatch.start();
}

void PasswordPrompt::showChecking()
{
    m_checking = true;
    setStatus(tr("Checking\u2026"), false);
    // The prompt keeps the focus so Escape still cancels while the field is greyed.
    setFocus();
    // Disabled only after the focus has moved: Qt would otherwise pass the focus of a disabled
    // widget on to another one.
    m_field->setEnabled(false);
    m_ok->setEnabled(false);
}

void PasswordPrompt::showRetry(const QString& why)
{
    m_checking = false;
    m_field->clear();
    // Enabled before `setFocus` below, since a disabled field cannot take the focus.
    m_field->setEnabled(true);
    m_ok->setEnabled(true);
    setStatus(why, true);
    m_field->setFocus();
    // The reason may run over several lines, so the window grows to fit it.
    adjustSize();
}

void PasswordPrompt::dismiss()
{
    m_topWatch.stop();
    m_keyboardRetry.stop();
    m_field->clear();
    m_checking = false;
    // Also clears the grab flag, without which the next `open` would not grab at all:
    // `takeKeyboard` returns early while it is set.
    releaseKeyboard();
    hide();
    restoreFocus();
}

void PasswordPrompt::setStatus(const QString& text, bool refused)
{
    // Starts from the prompt's own palette each time, so the red of an earlier refusal does not
    // stay.
    QPalette statusPalette = palette();
    if (refused)
        statusPalette.setColor(QPalette::WindowText, QColor(0xC0, 0x1C, 0x28));
    m_status->setPalette(statusPalette);
    m_status->setText(text);
    m_status->show();
}

QString PasswordPrompt::statusText() const
{
    // Asks whether the label is shown within the prompt, so the text can be read even while the
    // prompt itself is hidden.
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}

// During a check the prompt itself has the focus. Escape then still cancels, while Enter reaches
// `submit` and is ignored there.
void PasswordPrompt::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        submit();
        break;
    case Qt::Key_Escape:
        cancel();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PasswordPrompt::paintEvent(QPaintEvent*)
{
    // Bypassing the window manager means no frame: draw a plain border of our own.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline reaches one past the rectangle's size: at 440 wide, a rectangle of 439
    // draws columns 0 to 439.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PasswordPrompt::submit()
{
    if (m_checking || !isVisible())
        return;
    // Lives only for this call, so the handler must take the contents before it returns.
    SecretBuffer password;
    m_field->takeInto(password);
    if (onSubmit)
        onSubmit(password);
}

// Does not close the prompt; the owner does so by calling `dismiss`.
void PasswordPrompt::cancel()
{
    if (!isVisible())
        return;
    if (onCancel)
        onCancel();
}

void PasswordPrompt::centreOnPointerScreen()
{
    // Null when the pointer is on no screen, for instance in a gap between two.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    // On a 1920 wide screen that starts at x = 1920, a 440 wide prompt goes to 1920 + (1920 - 440)
    // / 2 = 2660.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

// Makes one try per call, first from `open` and then from the timer, which stops on success, when
// the prompt is hidden or after the last try.
void PasswordPrompt::takeKeyboard()
{
    xcb_connection_t* connection = xcbConnection();
    if (!connection || m_keyboardGrabbed || !isVisible()) {
        m_keyboardRetry.stop();
        return;
    }
    const auto window = static_cast<xcb_window_t>(winId());
    auto* attributes = xcb_get_window_attributes_reply(connection,
                                                       xcb_get_window_attributes(connection, window), nullptr);
    // The X server refuses both the focus and the grab to a window that is not viewable, so
    // neither is asked for before that.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);

    if (viewable) {
        // Bypassing the window manager, nobody else gives this window the focus.
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        // With the grab, key presses come to this window whichever window has the focus.
        // Asynchronous mode keeps other input flowing meanwhile.
        auto* grab = xcb_grab_keyboard_reply(
            connection,
            xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        m_keyboardGrabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        if (m_keyboardGrabbed) {
            m_keyboardRetry.stop();
            activateWindow();
            m_field->setFocus();
            return;
        }
    }
    // Not on screen yet, or another client holds the keyboard for a moment: try again shortly.
    if (++m_keyboardAttempts < keyboardAttemptsMax) {
        if (!m_keyboardRetry.isActive())
            m_keyboardRetry.start();
    } else {
        // The prompt stays open without the grab and can still be used or cancelled with the
        // mouse.
        m_keyboardRetry.stop();
        qWarning("velmora: the password prompt could not take the keyboard");
    }
}

void PasswordPrompt::releaseKeyboard()
{
    if (!m_keyboardGrabbed)
        return;
    m_keyboardGrabbed = false;
    if (xcb_connection_t* connection = xcbConnection()) {
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
        // xcb only queues the request; unflushed, it could leave the keyboard held until something
        // else is sent.
        xcb_flush(connection);
    }
}

void PasswordPrompt::restoreFocus()
{
    // Taken and cleared at once, so a second `dismiss` does not move the focus again.
    const xcb_window_t previous = m_previousFocus;
    m_previousFocus = 0;
    xcb_connection_t* connection = xcbConnection();
    // These two values name no window, so there is nothing to give the focus back to.
    if (!connection || previous == XCB_NONE || previous == XCB_INPUT_FOCUS_POINTER_ROOT)
        return;
    // The window may have gone while the prompt was open; its error is expected and dropped.
    const xcb_void_cookie_t cookie = xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_POINTER_ROOT,
                                                                 previous, XCB_CURRENT_TIME);
    // Waits for the server's answer and collects the error here, which keeps it out of Qt's event
    // queue. Without an error this frees null, which does nothing.
    std::free(xcb_request_check(connection, cookie));
}

void PasswordPrompt::stayOnTop()
{
    xcb_connection_t* connection = xcbConnection();
    if (!connection || !isVisible())
        return;
    const auto window = static_cast<xcb_window_t>(winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return;
    const int count = xcb_query_tree_children_length(tree);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // The server lists children from bottom to top, so the last one is the topmost. The prompt can
    // be looked up directly because no window manager has put it inside a frame.
    const bool onTop = count > 0 && children[count - 1] == window;
    std::free(tree);
    if (!onTop) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection);
    }
}

void PasswordPrompt::setWindowClass()
{
    xcb_connection_t* connection = xcbConnection();
    if (!connection)
        return;
    static const char windowClass[] = "velmora\0Velmora";
    // WM_CLASS holds two strings, each ended by a zero byte. `sizeof` counts the literal's own
    // final zero, giving 8 + 8 = 16 bytes.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(windowClass), windowClass);
}

} // namespace velmora::x11
