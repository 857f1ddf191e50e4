#include "windows/Windows.h"

#include <QRegularExpression>

namespace velmora::Windows {

namespace {

// Unicode white space and line breaks (separators Zs, Zl, Zp, tab, the line-break controls
// and U+0085). All of them lie in the basic plane, so UTF-16 units can be tested one by one.
bool isSpaceOrNewline(QChar c) { return c.isSpace(); }

// Marks applications put around a title to flag unsaved or unread state.
bool isDecoration(QChar c) {
    return c == QChar(0x2022) || c == QChar(0x25CF) || c == QChar(0x25C6) || c == QChar(0x2731);
}

template <typename Pred>
QString trimmedBy(const QString& s, Pred drop) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && drop(s.at(begin)))
        ++begin;
    while (end > begin && drop(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

} // namespace

QString normalizedTitle(const QString& title) {
    // A count badge at the start ("(3) ", "(99+)") changes with every new message while the
    // window still shows the same tab. Digits and spaces are meant in the Unicode sense.
    static const QRegularExpression badge(QStringLiteral("^\\(\\d+\\+?\\)\\s*"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString s = trimmedBy(title, isSpaceOrNewline);
    const QRegularExpressionMatch match = badge.match(s);
    if (match.hasMatch())
        s.remove(match.capturedStart(), match.capturedLength());
    return trimmedBy(s, [](QChar c) { return isDecoration(c) || isSpaceOrNewline(c); });
}

} // namespace velmora::Windows
