#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace velmora::test {

// Turns the event loop until `condition` holds or `timeoutMs` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs xdotool with `arguments` against the test's X server; returns whether it succeeded.
bool xdotool(const QStringList& arguments);
// Types `text` as real key presses, then presses `finalKey` (e.g. "Return") unless it is empty.
bool typeKeys(const QString& text, const QString& finalKey = QStringLiteral("Return"));
// Clicks the left button at the centre of `widget`.
bool clickOn(const QWidget& widget);
// What another client sees of a window of ours: its WM_CLASS (instance and class, NUL-separated)
// and whether it bypasses the window manager.
struct WindowIdentity {
    QByteArray windowClass;
    bool overrideRedirect = false;
};
WindowIdentity windowIdentity(const QWidget& window);
// Whether another client could take the keyboard now (it is released at once).
bool keyboardIsFree();

} // namespace velmora::test
