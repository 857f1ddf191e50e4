/*
 * Shows a password window that places itself, grabs the keyboard and guards its stacking through
 * the PromptSeat, since it bypasses the window manager. open resets and shows it, then retries the
 * keyboard grab on a timer. submit and cancel only report through onSubmit and onCancel; the
 * receiver moves the prompt on with showChecking, showRetry or dismiss. m_checking blocks further
 * submits during a check, while cancelling stays possible.
 */
#include "platform/desktop/auth/PasswordPrompt.h"

#include "platform/desktop/auth/PamCheck.h"
#include "platform/desktop/auth/PromptSeat.h"
#include "platform/desktop/auth/SecretBuffer.h"
#include "platform/desktop/auth/SecretField.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora::desktop {

namespace {

// How long the prompt keeps trying to take the keyboard from a client that holds it.
constexpr int keyboardRetryInterval = 50;
// The first attempt is made at once and the other 39 follow 50 ms apart, so the prompt gives up
// after about 2 seconds.
constexpr int keyboardAttemptsMax = 40;
// How often the prompt checks that nothing was stacked above it.
constexpr int topWatchInterval = 250;

} // namespace

PasswordPrompt::PasswordPrompt(PromptSeat& seat)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowStaysOnTopHint)
    , m_seat(seat)
{
    setWindowTitle(QStringLiteral("Velmora authentication"));
    // Closing must not delete the widget, because it is opened again for later requests.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);

    auto* heading = new QLabel(QStringLiteral("Velmora authentication"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    heading->setFont(headingFont);

    m_reason = new QLabel(this);
    m_reason->setWordWrap(true);
    // Plain text shows any markup in the reason literally.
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
    // With the width fixed, longer wrapped text makes the prompt taller, not wider.
    setFixedWidth(440);

    m_keyboardRetry.setInterval(keyboardRetryInterval);
    connect(&m_keyboardRetry, &QTimer::timeout, this, &PasswordPrompt::takeKeyboard);
    m_topWatch.setInterval(topWatchInterval);
    // Runs from open to dismiss.
    connect(&m_topWatch, &QTimer::timeout, this, [this] { m_seat.keepOnTop(*this); });
}

PasswordPrompt::~PasswordPrompt()
{
    // Gives back a keyboard still grabbed if the prompt is destroyed while open; the seat must
    // therefore outlive the prompt.
    releaseKeyboard();
}

void PasswordPrompt::open(const QString& reason)
{
    const QString user = QString::fromStdString(currentUserName());
    // The two-argument arg() fills both places in one pass, so a "%2" inside the user name is not
    // replaced by the reason.
    m_reason->setText(user.isEmpty()
                          ? tr("Enter your password to %1.").arg(reason)
                          : tr("Enter the password for \u201C%1\u201D to %2.").arg(user, reason));
    m_field->clear();
    m_status->clear();
    m_status->hide();
    m_checking = false;
    m_field->setEnabled(true);
    m_ok->setEnabled(true);

    // The size must be settled before centring, which uses the current width.
    adjustSize();
    centreOnPointerScreen();
    m_seat.nameWindow(*this); // its class is set before it maps
    // Only a hidden prompt records the focus to restore; when it is already open, the focus may be
    // its own.
    if (!isVisible())
        m_seat.rememberFocus(*this);
    show();
    raise();
    m_field->setFocus();
    m_keyboardAttempts = 0;
    // Comes after show(), because takeKeyboard gives up at once on a hidden prompt.
    takeKeyboard();
    m_topWatch.start();
}

void PasswordPrompt::showChecking()
{
    m_checking = true;
    setStatus(tr("Checking\u2026"), false);
    // The prompt keeps the focus so Escape still cancels while the field is greyed.
    setFocus();
    // Qt moves the focus on when a focused widget is disabled, so the focus has to leave the field
    // before this.
    m_field->setEnabled(false);
    m_ok->setEnabled(false);
}

// Makes the prompt ready for another try after a check. The field is enabled before it gets the
// focus, since a disabled widget cannot take it. The new text may need more lines, so the size is
// adjusted last; the top left corner stays where it is.
void PasswordPrompt::showRetry(const QString& why)
{
    m_checking = false;
    m_field->clear();
    m_field->setEnabled(true);
    m_ok->setEnabled(true);
    setStatus(why, true);
    m_field->setFocus();
    adjustSize();
}

// The timers stop first so that neither acts on a prompt that is going away. The keyboard is
// released and the window hidden before the focus goes back to where open found it.
void PasswordPrompt::dismiss()
{
    m_topWatch.stop();
    m_keyboardRetry.stop();
    m_field->clear();
    m_checking = false;
    releaseKeyboard();
    hide();
    m_seat.restoreFocus();
}

void PasswordPrompt::setStatus(const QString& text, bool refused)
{
    // Starting from the prompt's own palette drops the red of an earlier refusal.
    QPalette statusPalette = palette();
    if (refused)
        statusPalette.setColor(QPalette::WindowText, QColor(0xC0, 0x1C, 0x28));
    m_status->setPalette(statusPalette);
    m_status->setText(text);
    m_status->show();
}

QString PasswordPrompt::statusText() const
{
    // isVisibleTo ignores whether the prompt itself is shown, so the last status can still be read
    // after dismiss, until open hides the label.
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}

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
        // Other keys go to the base class, which decides whether the event is accepted, hence the
        // return before accept().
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
    // A one-pixel outline covers one pixel more than the rectangle's width and height. At 440
    // wide, the shrunk rectangle puts the right edge on column 439, the last one inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Does nothing while a check runs, so pressing Enter twice sends one password once showChecking
// has been called. The password lives in a local buffer, so onSubmit must take what it needs
// before it returns.
void PasswordPrompt::submit()
{
    if (m_checking || !isVisible())
        return;
    SecretBuffer password;
    m_field->takeInto(password);
    if (onSubmit)
        onSubmit(password);
}

// Unlike submit, this works during a check. It does not hide the prompt; that takes a call to
// dismiss.
void PasswordPrompt::cancel()
{
    if (!isVisible())
        return;
    if (onCancel)
        onCancel();
}

void PasswordPrompt::centreOnPointerScreen()
{
    // No screen may lie under the pointer, for example in a gap between displays; the primary one
    // is used then. With no screen at all the position is left alone.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    // On a 1920 x 1080 screen starting at x = 1920, a prompt of 440 x 200 goes to x = 1920 + 740 =
    // 2660 and y = 440.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

// Called by open and then by the retry timer. It stops the timer itself once the keyboard is held,
// the prompt is hidden or the attempts run out.
void PasswordPrompt::takeKeyboard()
{
    if (m_keyboardGrabbed || !isVisible()) {
        m_keyboardRetry.stop();
        return;
    }
    m_keyboardGrabbed = m_seat.grabKeyboard(*this);
    if (m_keyboardGrabbed) {
        m_keyboardRetry.stop();
        activateWindow();
        m_field->setFocus();
        return;
    }
    // Not on screen yet, or another client holds the keyboard for a moment: try again shortly.
    if (++m_keyboardAttempts < keyboardAttemptsMax) {
        // Starting a running timer would restart its interval.
        if (!m_keyboardRetry.isActive())
            m_keyboardRetry.start();
    } else {
        // The prompt stays open without the grab.
        m_keyboardRetry.stop();
        qWarning("velmora: the password prompt could not take the keyboard");
    }
}

// The flag makes each grab released once, so dismiss followed by the destructor does no second
// release.
void PasswordPrompt::releaseKeyboard()
{
    if (!m_keyboardGrabbed)
        return;
    m_keyboardGrabbed = false;
    m_seat.releaseKeyboard();
}

} // namespace velmora::desktop
