#pragma once

#include "platform/Pointer.h"
#include "platform/x11/session/X11PointerQuery.h"

#include <QAbstractNativeEventFilter>
#include <functional>

namespace velmora::x11 {

// The pointer anywhere on the X screen, and the buttons held down in any window.
// Motion is watched through X Input 2 raw motion on the root window, selected only while a watch is
// pending: a moving pointer costs nothing until someone waits for it, and then one event.
class X11Pointer : public Pointer, private QAbstractNativeEventFilter {
public:
    // On a rootless server (Xwayland) the pointer can be over windows the server does not know.
    explicit X11Pointer(bool rootless = false);
    ~X11Pointer() override;

    Point location() const override;
    bool located() const override;
    std::uint32_t pressedButtons() const override;
    void watchForMotion(std::function<void()> moved) override;
    void stopWatchingMotion() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void selectRawMotion(bool on);

    mutable X11PointerQuery query_;
    std::function<void()> watch_;
    // The X Input extension's major opcode, or 0 when the server lacks X Input 2.
    std::uint8_t xinputOpcode_ = 0;
    bool rootless_ = false;
    bool filterInstalled_ = false;
    bool selected_ = false;
};

} // namespace velmora::x11
