#include "platform/x11/keyboard/KeyTranslation.h"

#include "platform/x11/keyboard/KeyMap.h"
#include "platform/x11/keyboard/X11Keyboard.h"

#include <QKeyEvent>

namespace velmora::x11 {

KeyEvent toKeyEvent(const QKeyEvent& event) {
    KeyEvent key;
    // Keys without a virtual code get one no shortcut or view uses. Synthetic events carry no X keycode.
    const quint32 scanCode = event.nativeScanCode();
    std::optional<std::uint16_t> code;
    if (scanCode > 0 && scanCode <= 255)
        code = virtualKeyCodeForXKeycode(static_cast<std::uint8_t>(scanCode));
    else if (const auto fromQt = qtKeyEvent(event))
        code = fromQt->keyCode;
    key.keyCode = code.value_or(0xFFFF);
    key.modifierFlags = modifierFlagsForQt(event.modifiers());
    // QKeySequence names the key itself, without Shift applied: the closest Qt has to the
    // characters a key types without modifiers.
    const int qtKey = event.key();
    if (qtKey >= 0x20 && qtKey < 0x7f)
        key.charactersIgnoringModifiers = QString(QChar(qtKey)).toLower();
    else if (!event.text().isEmpty() && event.text().at(0).isPrint())
        key.charactersIgnoringModifiers = event.text();
    return key;
}

} // namespace velmora::x11
