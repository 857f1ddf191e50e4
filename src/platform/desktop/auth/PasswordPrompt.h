#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace velmora::desktop {

class PromptSeat;
class SecretBuffer;
class SecretField;

// The small window that asks for the user's password above the covers: "Velmora authentication",
// the reason, a password field, OK and Cancel. Enter submits and Escape cancels. It bypasses the
// window manager, so it takes the keyboard itself (input focus plus a keyboard grab) and keeps
// itself on top of every other window, only while it is open.
class PasswordPrompt : public QWidget {
    Q_OBJECT
public:
    explicit PasswordPrompt(PromptSeat& seat);
    ~PasswordPrompt() override;

    // Called with the typed password (moved out of the field, which is left empty) on OK or Enter.
    std::function<void(SecretBuffer& password)> onSubmit;
    // Called on Cancel or Escape.
    std::function<void()> onCancel;

    // Shows the prompt centred on the screen under the pointer, empty and ready for typing.
    void open(const QString& reason);
    // Greys the field and OK while the password is being checked.
    void showChecking();
    // Back to typing after a refused password, saying why.
    void showRetry(const QString& why);
    // Hides the prompt, wipes the field and gives the keyboard back.
    void dismiss();

    // Whether the keyboard is grabbed by the prompt now.
    bool hasKeyboardGrab() const { return m_keyboardGrabbed; }
    // The text under the field ("Wrong password. Try again.", ...); empty when there is none.
    QString statusText() const;
    bool isChecking() const { return m_checking; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void submit();
    void cancel();
    // Shows `text` under the field, in red when it says why a password was refused.
    void setStatus(const QString& text, bool refused);
    void centreOnPointerScreen();
    void takeKeyboard();
    void releaseKeyboard();

    PromptSeat& m_seat;
    SecretField* m_field = nullptr;
    QLabel* m_reason = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer m_keyboardRetry;
    QTimer m_topWatch;
    int m_keyboardAttempts = 0;
    bool m_keyboardGrabbed = false;
    bool m_checking = false;
};

} // namespace velmora::desktop
