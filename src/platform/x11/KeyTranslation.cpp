#include "platform/x11/KeyTranslation.h"

#include "platform/x11/Placeholders.h"

#include <QKeyEvent>

namespace velmora::x11 {

KeyEvent toKeyEvent(const QKeyEvent& event) {
    KeyEvent key;
    // Keys without a virtual code get one no shortcut or view uses.
    key.keyCode = virtualKeyCodeForXKeycode(event.nativeScanCode()).value_or(0xFFFF);
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ShiftModifier)
        key.modifierFlags |= kShiftFlag;
    if (mods & Qt::ControlModifier)
        key.modifierFlags |= kControlFlag;
    if (mods & Qt::AltModifier)
        key.modifierFlags |= kOptionFlag;
    if (mods & Qt::MetaModifier)
        key.modifierFlags |= kCommandFlag;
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
