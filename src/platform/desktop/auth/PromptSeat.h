#pragma once

class QWidget;

namespace velmora::desktop {

// What the password prompt needs from the display server. The prompt bypasses the window manager,
// so nobody else names it, gives it the keyboard or keeps it above the covers.
class PromptSeat {
public:
    PromptSeat() = default;
    virtual ~PromptSeat() = default;
    PromptSeat(const PromptSeat&) = delete;
    PromptSeat& operator=(const PromptSeat&) = delete;

    // Names the prompt's native window (its class) before it maps.
    virtual void nameWindow(QWidget& prompt) = 0;
    // Notes which window holds the input focus now, to give it back when the prompt closes.
    virtual void rememberFocus(QWidget& prompt) = 0;
    // Gives the prompt the focus and the keyboard; false while it is not on screen yet or another
    // client holds the keyboard.
    virtual bool grabKeyboard(QWidget& prompt) = 0;
    // Lets the keyboard go.
    virtual void releaseKeyboard() = 0;
    // Gives the focus back to the window that had it before, if that window still exists.
    virtual void restoreFocus() = 0;
    // Raises the prompt when anything was stacked above it.
    virtual void keepOnTop(QWidget& prompt) = 0;
    // Before it shows, the prompt joins our windows kept in level order, above all of them.
    virtual void joinStack(QWidget& prompt) = 0;
    // Once the prompt is on screen, puts our windows back in that order.
    virtual void restack() = 0;
    // The closed prompt leaves that order.
    virtual void leaveStack(QWidget& prompt) = 0;
};

} // namespace velmora::desktop
