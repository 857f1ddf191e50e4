/*
 * Paints the notch window black and passes key presses in the program's own windows to registered
 * handlers. The key monitor is an event filter on the application object, so presses come to it
 * before the window they are meant for.
 */
#include "platform/x11/Placeholders.h"

#include "platform/x11/KeyTranslation.h"
#include "platform/x11/QuickPanelSurface.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QWindow>

namespace velmora::x11 {

void PlaceholderNotchContent::host(Panel& panel, Model&) {
    if (auto* surface = dynamic_cast<QuickPanelSurface*>(&panel); surface && surface->quickWindow())
        surface->quickWindow()->setColor(Qt::black);
}

PlaceholderKeyMonitor::PlaceholderKeyMonitor() { QCoreApplication::instance()->installEventFilter(this); }

KeyMonitor::Token PlaceholderKeyMonitor::addMonitor(std::function<void(const KeyEvent&)> handler) {
    // Tokens count up from 1 and a removed one is not given out again.
    const Token token = next_++;
    handlers_[token] = std::move(handler);
    return token;
}

void PlaceholderKeyMonitor::removeMonitor(Token token) { handlers_.erase(token); }

bool PlaceholderKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // Each press reaches the window first and then its widgets: take it once, at the window.
    if (handlers_.empty() || event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched))
        return false;
    const KeyEvent key = toKeyEvent(*static_cast<QKeyEvent*>(event));
    // The loop walks the copy, so a handler removed by an earlier one still gets this press.
    auto handlers = handlers_; // a handler may remove itself
    for (auto& [token, handler] : handlers)
        if (handler)
            handler(key);
    // Stops the press here: while a handler is registered, the window and its widgets don't get
    // it.
    return true;
}

std::optional<std::uint16_t> virtualKeyCodeForXKeycode(std::uint32_t xKeycode) {
    switch (xKeycode) {
    case 9: // evdev KEY_ESC + 8
        return 53;
    default:
        return std::nullopt;
    }
}

} // namespace velmora::x11
