#pragma once

#include "platform/View.h"
#include "platform/x11/keyboard/KeyMap.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>

#include <xcb/xcb.h>

struct _XCBKeySymbols;
class QKeyEvent;

namespace velmora::x11 {

// The keyboard as the X server sees it: which modifier bits Super, Alt and NumLock set, and what each
// key types in the current layout. Re-read whenever the keyboard mapping or the layout changes.
// Key events become the logic's KeyEvent here: the virtual key code from the physical key, the flags
// from the modifiers, the characters from the layout.
class X11Keyboard final : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Uses the X connection of the running QGuiApplication. On another platform (offscreen tests) it has
    // no connection and converts Qt key events from their Qt key alone.
    explicit X11Keyboard(QObject* parent = nullptr);
    ~X11Keyboard() override;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const ModifierBits& modifiers() const { return bits_; }

    // A press of X keycode `keycode` with X state `state`; none for keys no shortcut can use
    // (modifier keys alone, media keys).
    std::optional<KeyEvent> keyEvent(std::uint8_t keycode, std::uint16_t state) const;
    // A Qt key event of one of our windows; events without X data fall back to qtKeyEvent().
    std::optional<KeyEvent> keyEvent(const QKeyEvent& event) const;

    // What the key of X keycode `keycode` types without modifiers in the layout group of `state`;
    // none for keys that type nothing or a control character.
    std::optional<QString> charactersIgnoringModifiers(std::uint8_t keycode, std::uint16_t state) const;

signals:
    // The mapping or the layout changed and has been re-read.
    void mappingChanged();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void refresh();
    ModifierBits readModifierBits() const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t xkbFirstEvent_ = 0;  // 0 without the XKB extension
    _XCBKeySymbols* symbols_ = nullptr;
    ModifierBits bits_;
    // A layout switch sends a burst of notifications; they are read once, on the next loop turn.
    QTimer refreshTimer_;
};

// A Qt key event converted from its Qt key and modifiers alone (Super is Qt's Meta); for events that carry
// no X keycode, such as synthetic ones. Covers Escape, Return, Tab, Backspace, Space, arrows, F1-F12,
// letters and digits.
std::optional<KeyEvent> qtKeyEvent(const QKeyEvent& event);

} // namespace velmora::x11
