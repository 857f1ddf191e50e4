/*
 * Turns key presses and input method commits into UTF-8 bytes in m_secret and paints from the
 * character count alone, never from the text. Both input paths filter with isTypedText(), store
 * through appendText(), then repaint and emit edited(). Keys the field has no use for are ignored,
 * which lets them travel on to the parent widget.
 */
#include "platform/desktop/auth/SecretField.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <string.h>

namespace velmora::desktop {

namespace {

// Wipes the characters of a temporary that held typed text before it is released.
void wipe(QString& text)
{
    if (!text.isEmpty() && !text.isDetached())
        return; // shared: the other owner's copy is beyond reach, and detaching would copy it
    explicit_bzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray& bytes)
{
    // data() on a shared array would detach and so make one more copy; such an array is only let
    // go by clear().
    if (!bytes.isEmpty() && bytes.isDetached())
        explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes.clear();
}

bool isTypedText(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // A single control character, such as U+007F, rejects the whole text.
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

SecretField::SecretField(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute the input method would not deliver composed text to
    // inputMethodEvent().
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Password"));
}

void SecretField::takeInto(SecretBuffer& destination)
{
    // Replaces whatever the destination held. Neither this nor clear() emits edited(), which
    // reports user input only.
    destination.takeFrom(m_secret);
    update();
}

void SecretField::clear()
{
    m_secret.clear();
    update();
}

QSize SecretField::sizeHint() const
{
    return {240, fontMetrics().height() + 14};
}

QVariant SecretField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImHints:
        // Asks the input method not to show, remember, predict or capitalise what is typed.
        return int(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                   | Qt::ImhNoAutoUppercase);
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return rect();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void SecretField::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Tab
        || key == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    // Handled ahead of the text branch, because the text of Backspace is a control character that
    // isTypedText() turns down.
    if (key == Qt::Key_Backspace) {
        if (event->modifiers() & Qt::ControlModifier)
            m_secret.clear();
        else
            m_secret.removeLastCharacter();
    } else if (key == Qt::Key_U && event->modifiers() == Qt::ControlModifier) {
        m_secret.clear(); // the terminal's "erase line"
    } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        // Shift and Alt get this far since they can take part in typing ordinary characters; other
        // Ctrl and Meta combinations go to the parent.
        QString text = event->text();
        if (!isTypedText(text)) {
            event->ignore();
            return;
        }
        appendText(text);
        wipe(text);
    } else {
        event->ignore();
        return;
    }
    // Also reached by Backspace in an empty field, so edited() does not prove that the content
    // changed.
    event->accept();
    update();
    emit edited();
}

void SecretField::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text is used; a composition in progress is not drawn.
    QString text = event->commitString();
    if (isTypedText(text)) {
        appendText(text);
        update();
        emit edited();
    }
    wipe(text);
    event->accept();
}

void SecretField::appendText(const QString& text)
{
    // The conversion yields an array that nobody else shares, so wipe() can overwrite it.
    QByteArray bytes = text.toUtf8();
    m_secret.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    wipe(bytes);
}

void SecretField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (hasFocus())
        frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    const QRect inside = rect().adjusted(8, 0, -8, 0);
    const int diameter = qMax(6, fontMetrics().height() / 2);
    const int step = diameter + 4;
    // Taking one diameter off keeps room for the cursor after the last dot. At width 240 and font
    // height 16, inside is 224 wide, diameter 8 and step 12, so 18 dots fit: 20 characters draw
    // 18, with the cursor at offset 216. qMax covers a field too narrow for any dot.
    const int fitting = qMax(0, (inside.width() - diameter) / step);
    const int dots = int(qMin<std::size_t>(m_secret.characterCount(), std::size_t(fitting)));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const int top = inside.center().y() - diameter / 2;
    for (int i = 0; i < dots; ++i)
        painter.drawEllipse(QRect(inside.left() + i * step, top, diameter, diameter));

    if (hasFocus() && isEnabled()) {
        const int x = inside.left() + dots * step;
        painter.setPen(QPen(palette().color(QPalette::Text), 1));
        painter.drawLine(x, inside.center().y() - fontMetrics().height() / 2, x,
                         inside.center().y() + fontMetrics().height() / 2);
    }
}

void SecretField::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The frame state and the cursor line both depend on hasFocus().
    update();
}

void SecretField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace velmora::desktop
