#pragma once

#include "platform/desktop/auth/PromptSeat.h"

#include <cstdint>

namespace velmora::x11 {

class X11Stacking;

// The password prompt's seat on an X server: WM_CLASS, input focus and a keyboard grab taken by
// hand (the prompt is override-redirect), and a place at the top of our stacking order.
class X11PromptSeat : public desktop::PromptSeat {
public:
    // With `stacking`, the open prompt joins our windows kept in level order, above all of them;
    // without it the prompt keeps itself on top alone.
    explicit X11PromptSeat(X11Stacking* stacking = nullptr) : m_stacking(stacking) {}

    void nameWindow(QWidget& prompt) override;
    void rememberFocus(QWidget& prompt) override;
    bool grabKeyboard(QWidget& prompt) override;
    void releaseKeyboard() override;
    void restoreFocus() override;
    void keepOnTop(QWidget& prompt) override;
    void joinStack(QWidget& prompt) override;
    void restack() override;
    void leaveStack(QWidget& prompt) override;

private:
    X11Stacking* m_stacking = nullptr;
    // Where the keyboard focus was before the prompt took it.
    std::uint32_t m_previousFocus = 0;
    bool m_grabbed = false;
};

} // namespace velmora::x11
