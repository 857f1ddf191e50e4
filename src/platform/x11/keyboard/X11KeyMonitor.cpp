#include "platform/x11/keyboard/X11KeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace velmora::x11 {

X11KeyMonitor::X11KeyMonitor(X11Keyboard& keyboard, QObject* parent) : QObject(parent), keyboard_(keyboard) {}

X11KeyMonitor::~X11KeyMonitor() {
    if (!monitors_.empty() && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

KeyMonitor::Token X11KeyMonitor::addMonitor(std::function<void(const KeyEvent&)> handler) {
    // The application-wide filter costs every event of the program a call: only while someone listens.
    if (monitors_.empty())
        QCoreApplication::instance()->installEventFilter(this);
    const Token token = next_++;
    monitors_[token] = std::move(handler);
    return token;
}

void X11KeyMonitor::removeMonitor(Token token) {
    if (monitors_.erase(token) && monitors_.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool X11KeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, the press is not taken as a shortcut and arrives as a key press, swallowed below.
        event->accept();
        return true;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    // Qt delivers a press to the window first and the window forwards it to its items: take it at the
    // window, once, and it never reaches the items.
    if (!watched->isWindowType())
        return true;
    if (const auto keyEvent = keyboard_.keyEvent(*static_cast<QKeyEvent*>(event))) {
        // A handler may remove monitors, its own included.
        const auto monitors = monitors_;
        for (const auto& [token, handler] : monitors)
            if (handler)
                handler(*keyEvent);
    }
    return true;
}

} // namespace velmora::x11
