#pragma once

#include "platform/KeyMonitor.h"
#include "platform/x11/keyboard/X11Keyboard.h"

#include <QObject>
#include <map>

namespace velmora::x11 {

// Local key monitors: while one is installed, every key press that reaches one of our windows is
// converted to a KeyEvent, handed to the monitors and goes no further (neither to the window nor to
// its shortcuts). It never grabs the keyboard: it only sees what the server already sends us.
class X11KeyMonitor final : public QObject, public KeyMonitor {
    Q_OBJECT
public:
    // `keyboard` must outlive the monitor.
    explicit X11KeyMonitor(X11Keyboard& keyboard, QObject* parent = nullptr);
    ~X11KeyMonitor() override;

    Token addMonitor(std::function<void(const KeyEvent&)> handler) override;
    void removeMonitor(Token token) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    X11Keyboard& keyboard_;
    std::map<Token, std::function<void(const KeyEvent&)>> monitors_;
    Token next_ = 1;
};

} // namespace velmora::x11
