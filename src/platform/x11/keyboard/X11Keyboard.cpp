/*
 * Holds the X server's keysym table and modifier bits, and converts key events with them. The
 * native event filter watches for mapping notifications and starts a zero-delay timer, whose
 * timeout re-reads both and then signals listeners. An event with an X keycode gets its code from
 * the physical key, its flags from the cached bits and its characters from the table. Other
 * events, and those seen without an X connection, are converted from the Qt key.
 */
#include "platform/x11/keyboard/X11Keyboard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>

// xcb/xkb.h names a member `explicit` and does not compile as C++; only its extension id is needed.
extern "C" xcb_extension_t xcb_xkb_id;

namespace velmora::x11 {

namespace {

// XKB event subtypes announcing a new keymap.
constexpr std::uint8_t kXkbNewKeyboardNotify = 0;
constexpr std::uint8_t kXkbMapNotify = 1;

// The screen number comes from the default display name: ":0.1" selects the second root. If the
// name cannot be parsed, screen stays 0; if the server has no such screen, the result is 0.
xcb_window_t defaultRoot(xcb_connection_t* c) {
    char* host = nullptr;
    int display = 0, screen = 0;
    // The host string is allocated when parsing succeeds, so it is freed in that case alone.
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        free(host);
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem && i < screen; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : 0;
}

bool isKeypadSym(xcb_keysym_t sym) { return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal; }

} // namespace

X11Keyboard::X11Keyboard(QObject* parent) : QObject(parent) {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        connection_ = x11->connection();
    // Without a connection the table stays null, the root 0 and the modifier bits at their
    // defaults; the code below needs a live connection.
    if (!connection_)
        return;
    root_ = defaultRoot(connection_);
    // XKB reports its events under this one event number and tells them apart by subtype. The
    // extension data belongs to xcb and must not be freed.
    if (const auto* xkb = xcb_get_extension_data(connection_, &xcb_xkb_id); xkb && xkb->present)
        xkbFirstEvent_ = xkb->first_event;

    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(0);
    connect(&refreshTimer_, &QTimer::timeout, this, &X11Keyboard::refresh);
    // The table must exist before readModifierBits, which looks keysyms up in it and returns the
    // defaults without it.
    symbols_ = xcb_key_symbols_alloc(connection_);
    bits_ = readModifierBits();
    qGuiApp->installNativeEventFilter(this);
}

// The application object may already be gone, hence the test before the filter is removed.
X11Keyboard::~X11Keyboard() {
    if (qGuiApp && connection_)
        qGuiApp->removeNativeEventFilter(this);
    if (symbols_)
        xcb_key_symbols_free(symbols_);
}

bool X11Keyboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    // The core notification reaches clients that do not use XKB; Qt does, so a layout switch may only
    // announce itself through XKB's own events (whose subtype is the second byte).
    const bool coreChange = type == XCB_MAPPING_NOTIFY;
    const bool xkbChange = xkbFirstEvent_ && type == xkbFirstEvent_ &&
                           (event->pad0 == kXkbNewKeyboardNotify || event->pad0 == kXkbMapNotify);
    // Starting a running timer restarts it, so several notifications handled in one go lead to one
    // refresh.
    if (coreChange || xkbChange)
        refreshTimer_.start();
    return false;  // Qt keeps its own keyboard state from the same events
}

// The old table caches the previous mapping and is replaced first, then the bits are derived from
// the new one. The signal comes last because X11HotKeyService::regrab reads those bits as soon as
// it is emitted.
void X11Keyboard::refresh() {
    if (symbols_)
        xcb_key_symbols_free(symbols_);
    symbols_ = xcb_key_symbols_alloc(connection_);
    bits_ = readModifierBits();
    emit mappingChanged();
}

// The reply is a table of eight rows: Shift, Lock, Control, then Mod1 to Mod5. With four keycodes
// per modifier, Mod4 is row 6, entries 24 to 27, and its bit is 0x40. The first row found for a
// symbol wins.
ModifierBits X11Keyboard::readModifierBits() const {
    ModifierBits bits;
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&free)> reply(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr), &free);
    if (!reply || !symbols_)
        return bits;
    const int perModifier = reply->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    std::optional<std::uint16_t> super, alt, meta, numLock;
    for (int mod = 0; mod < 8; ++mod) {
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << mod);
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t code = keycodes[mod * perModifier + k];
            // Zero fills unused slots of a row.
            if (!code)
                continue;
            // Both the plain and the shifted symbol are looked at, since a key can carry Alt on
            // one and Meta on the other.
            for (int col = 0; col < 2; ++col) {
                const xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_, code, col);
                if (sym == XKB_KEY_Num_Lock && !numLock)
                    numLock = bit;
                // Super and Alt only count on Mod1-Mod5: Shift, Lock and Control keep their meaning.
                if (mod < 3)
                    continue;
                if ((sym == XKB_KEY_Super_L || sym == XKB_KEY_Super_R) && !super)
                    super = bit;
                if ((sym == XKB_KEY_Alt_L || sym == XKB_KEY_Alt_R) && !alt)
                    alt = bit;
                if ((sym == XKB_KEY_Meta_L || sym == XKB_KEY_Meta_R) && !meta)
                    meta = bit;
            }
        }
    }
    bits.super = super.value_or(bits.super);
    // A Meta key stands in for Alt when no Alt key was found; failing both, the default bit
    // remains.
    bits.alt = alt.value_or(meta.value_or(bits.alt));
    bits.numLock = numLock.value_or(0);
    return bits;
}

std::optional<QString> X11Keyboard::charactersIgnoringModifiers(std::uint8_t keycode, std::uint16_t state) const {
    if (!symbols_)
        return std::nullopt;
    // The core keyboard mapping lists the first two layout groups in columns 0-1 and 2-3.
    const int group = (state >> 13) & 3;
    // State 0x2000 is group 1 and reads column 2; groups 2 and 3 fall back to column 0. Shift is
    // ignored because the lookup starts at the group's first level.
    int col = group < 2 ? group * 2 : 0;
    xcb_keysym_t sym = xcb_key_symbols_get_keysym(symbols_, keycode, col);
    // A key with no symbol in the second group uses the first. col is reset as well, because the
    // keypad lookup below reads col + 1.
    if (sym == XCB_NO_SYMBOL && col != 0)
        sym = xcb_key_symbols_get_keysym(symbols_, keycode, col = 0);
    std::uint32_t ch = xkb_keysym_to_utf32(sym);
    // A keypad key types its digit on its second level (KP_End / KP_1): name it by the digit.
    if (!ch && isKeypadSym(sym)) {
        const xcb_keysym_t second = xcb_key_symbols_get_keysym(symbols_, keycode, col + 1);
        if (isKeypadSym(second))
            ch = xkb_keysym_to_utf32(second);
    }
    // Zero, meaning the symbol has no character, is caught by the first test; so is Return, which
    // maps to 0x0d.
    if (ch < 0x20 || ch == 0x7f || (ch >= 0x80 && ch < 0xa0))
        return std::nullopt;
    const char32_t text[] = {ch};
    return QString::fromUcs4(text, 1);
}

// Keycode 38 is input code 30 and so virtual key 0. With state 0x41 and the default bits, the
// flags are shift and command, 0x120000.
std::optional<KeyEvent> X11Keyboard::keyEvent(std::uint8_t keycode, std::uint16_t state) const {
    const auto code = virtualKeyCodeForXKeycode(keycode);
    if (!code)
        return std::nullopt;
    KeyEvent event;
    event.keyCode = *code;
    event.modifierFlags = modifierFlagsFor(state, bits_);
    event.charactersIgnoringModifiers = charactersIgnoringModifiers(keycode, state);
    return event;
}

std::optional<KeyEvent> X11Keyboard::keyEvent(const QKeyEvent& event) const {
    const quint32 scanCode = event.nativeScanCode();
    // The native modifiers are the X state, including the layout group bits that select the
    // characters. A keycode in range but absent from the key map gives none and does not fall back
    // to the Qt key.
    if (connection_ && scanCode > 0 && scanCode <= 255)
        return keyEvent(static_cast<std::uint8_t>(scanCode), static_cast<std::uint16_t>(event.nativeModifiers()));
    return qtKeyEvent(event);
}

std::optional<KeyEvent> qtKeyEvent(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // Indexed by distance from A, so C is entry 2 and gives 8. These tables repeat codes from
    // kPositions in KeyMap.cpp and must agree with them, or the same key would get different codes
    // on the two paths.
    static constexpr std::uint16_t letters[26] = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                                  45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
    static constexpr std::uint16_t digits[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    static constexpr std::uint16_t keypadDigits[10] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    static constexpr std::uint16_t functionKeys[12] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};

    std::optional<std::uint16_t> code;
    QString characters;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        code = letters[key - Qt::Key_A];
        characters = QChar(u'a' + (key - Qt::Key_A));
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // The keypad flag separates equal digits: 7 is 89 on the keypad and 26 on the main
        // keyboard.
        code = (keypad ? keypadDigits : digits)[key - Qt::Key_0];
        characters = QChar(u'0' + (key - Qt::Key_0));
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        code = functionKeys[key - Qt::Key_F1];
    } else {
        switch (key) {
        case Qt::Key_Escape: code = 53; break;
        case Qt::Key_Return: code = 36; break;
        // Enter without the keypad flag counts as the main Return key.
        case Qt::Key_Enter: code = keypad ? 76 : 36; break;
        case Qt::Key_Tab: code = 48; break;
        case Qt::Key_Backspace: code = 51; break;
        case Qt::Key_Space: code = 49; characters = QStringLiteral(" "); break;
        case Qt::Key_Left: code = 123; break;
        case Qt::Key_Right: code = 124; break;
        case Qt::Key_Down: code = 125; break;
        case Qt::Key_Up: code = 126; break;
        default: break;
        }
    }
    if (!code)
        return std::nullopt;

    KeyEvent result;
    result.keyCode = *code;
    result.modifierFlags = modifierFlagsForQt(event.modifiers());
    // Keys such as arrows and F1-F12 set no characters, so the field keeps its initial value.
    if (!characters.isEmpty())
        result.charactersIgnoringModifiers = characters;
    return result;
}

} // namespace velmora::x11
