#pragma once

#include "platform/desktop/auth/SecretBuffer.h"

#include <QWidget>

namespace velmora::desktop {

// A password field whose only copy of what is typed is a SecretBuffer: each key's text goes
// straight into the locked buffer and the field draws one dot per character. Unlike a line
// edit it keeps no text, undo history or selection that would hold the password in ordinary
// memory. Enter and Escape are left to the parent.
class SecretField : public QWidget {
    Q_OBJECT
public:
    explicit SecretField(QWidget* parent = nullptr);

    // Moves what was typed into `destination` and empties the field.
    void takeInto(SecretBuffer& destination);
    // Wipes what was typed.
    void clear();
    // How many characters were typed.
    std::size_t characterCount() const { return m_secret.characterCount(); }

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void edited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void appendText(const QString& text);

    SecretBuffer m_secret;
};

} // namespace velmora::desktop
