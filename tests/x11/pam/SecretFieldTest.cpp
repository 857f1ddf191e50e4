/*
 * Sends synthetic key events straight to a SecretField and reads back the bytes it collected. The
 * press helper reports whether the key was consumed, and taken drains the field, so a check made
 * with taken also empties it for the next step.
 */
#include "platform/desktop/auth/SecretBuffer.h"
#include "platform/desktop/auth/SecretField.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace velmora::desktop;

namespace {

// Qt key events start out accepted, so false means that handling ignored the key. sendEvent
// delivers before it returns, which lets the event live on the stack.
bool press(QWidget& field, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&field, &event);
    return event.isAccepted();
}

std::string taken(SecretField& field)
{
    SecretBuffer out;
    field.takeInto(out);
    return {out.data(), out.size()};
}

} // namespace

TEST(SecretField, KeepsWhatIsTypedAsUtf8AndErasesWholeCharacters)
{
    SecretField field;
    press(field, Qt::Key_A, QStringLiteral("a"));
    press(field, Qt::Key_unknown, QStringLiteral("\u00E4"));
    press(field, Qt::Key_unknown, QStringLiteral("\u20AC"));
    press(field, Qt::Key_unknown, QStringLiteral("\U0001F511"));
    // Four characters, but 1 + 2 + 3 + 4 = 10 bytes of UTF-8; the last one also takes two UTF-16
    // units in its QString.
    EXPECT_EQ(field.characterCount(), 4u);

    press(field, Qt::Key_Backspace); // the four-byte key goes at once
    press(field, Qt::Key_Backspace); // then the three-byte euro
    EXPECT_EQ(taken(field), "a\u00E4");
    EXPECT_EQ(field.characterCount(), 0u) << "taking the password empties the field";

    press(field, Qt::Key_X, QStringLiteral("x"));
    press(field, Qt::Key_U, QStringLiteral("\x15"), Qt::ControlModifier);
    EXPECT_EQ(taken(field), "") << "Ctrl+U erases the line";
}

TEST(SecretField, LeavesControlKeysToThePrompt)
{
    SecretField field;
    // These keys all carry text, so a field that stored any non-empty text would fail the final
    // check.
    EXPECT_FALSE(press(field, Qt::Key_Return, QStringLiteral("\r")));
    EXPECT_FALSE(press(field, Qt::Key_Escape, QStringLiteral("\x1b")));
    EXPECT_FALSE(press(field, Qt::Key_Tab, QStringLiteral("\t")));
    EXPECT_FALSE(press(field, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier));
    EXPECT_EQ(taken(field), "");
}
