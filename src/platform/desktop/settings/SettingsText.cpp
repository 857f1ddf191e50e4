/*
 * Turns the bytes of the settings file into values and back. Parsing checks the text as a whole,
 * splits it into lines, then unescapes the value of a known key and sorts it into text or bytes;
 * foreign lines keep their raw form. Formatting goes the other way, from a value to its text form
 * to escaped characters. The two directions must be changed together, since one reads what the
 * other writes.
 */
#include "platform/desktop/settings/SettingsText.h"

#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace velmora::settings {

namespace {

// The largest code point a \x or octal escape may name; more digits than this means junk.
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool isHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHexDigit() accepts. Bit 0x20 makes a letter lower case: 'C' (0x43)
// becomes 'c' (0x63), which gives 2 + 10 = 12.
int hexValue(char32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    return int((c | 0x20) - 'a' + 10);
}

// The characters of a value as written between '=' and the line's end: quotes joined, escapes
// resolved, a trailing "; comment" dropped. None for a list ("a, b": never one of ours) or an
// escape that names no character.
std::optional<std::u32string> unescape(const std::u32string& raw) {
    std::u32string out;
    // With `a b  ; note` the loop stops at ';' with five characters in `out` but `keep` at 3, so
    // the result is "a b".
    std::size_t keep = 0; // characters of `out` to keep: unquoted trailing blanks go
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char32_t c = raw[i];
        if (c == '\\') {
            if (++i >= raw.size())
                break;
            c = raw[i];
            char32_t value = 0;
            switch (c) {
            case 'a':
                value = '\a';
                break;
            case 'b':
                value = '\b';
                break;
            case 'f':
                value = '\f';
                break;
            case 'n':
                value = '\n';
                break;
            case 'r':
                value = '\r';
                break;
            case 't':
                value = '\t';
                break;
            case 'v':
                value = '\v';
                break;
            case 'x': {
                if (i + 1 >= raw.size() || !isHexDigit(raw[i + 1]))
                    return std::nullopt;
                // Takes as many hex digits as follow: \x41 is 'A', but \x41f is the single
                // character 0x41F. The check after each digit also keeps `value` from overflowing.
                while (i + 1 < raw.size() && isHexDigit(raw[i + 1])) {
                    value = value * 16 + char32_t(hexValue(raw[++i]));
                    if (value > kMaxCodePoint)
                        return std::nullopt;
                }
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    value = c - '0';
                    while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7') {
                        value = value * 8 + (raw[++i] - '0');
                        if (value > kMaxCodePoint)
                            return std::nullopt;
                    }
                } else {
                    value = c; // \" \' \? \\ and anything else stand for themselves
                }
            }
            if (value >= 0xD800 && value <= 0xDFFF)
                return std::nullopt;
            out.push_back(value);
            // An escaped blank is content: a final tab written as \t stays, a literal one goes.
            keep = out.size();
            continue;
        }
        // Blanks collected before a quote are kept, so `a "b"` gives "a b". A missing closing
        // quote is no error; the rest of the line counts as quoted.
        if (c == '"') {
            quoted = !quoted;
            keep = out.size();
            continue;
        }
        if (!quoted && c == ';')
            break;
        if (!quoted && c == ',')
            return std::nullopt;
        if (!quoted && out.empty() && (c == ' ' || c == '\t'))
            continue;
        out.push_back(c);
        if (quoted || (c != ' ' && c != '\t'))
            keep = out.size();
    }
    out.resize(keep);
    return out;
}

// Text, bytes, or nothing. Only the two plain forms are taken; any other "@Type(...)" is a typed
// blob and is left undecoded.
std::optional<QVariant> readValue(const QString& raw) {
    const auto chars = unescape(raw.toStdU32String());
    if (!chars)
        return std::nullopt;
    const QString text = QString::fromStdU32String(*chars);
    // Undoes the doubling in valueText(): "@@home" reads as "@home".
    if (text.startsWith(QLatin1String("@@")))
        return QVariant(text.mid(1));
    if (!text.startsWith(u'@'))
        return QVariant(text);
    const bool typed = text.endsWith(u')') && text.contains(u'(');
    if (!typed)
        return QVariant(text);
    // 8 is the length of "@String(" and 9 adds the closing bracket: "@String(ab)" has 11
    // characters, so 2 are taken.
    if (text.startsWith(QLatin1String("@String(")))
        return QVariant(text.mid(8, text.size() - 9));
    if (text.startsWith(QLatin1String("@ByteArray("))) {
        const QString inner = text.mid(11, text.size() - 12);
        QByteArray bytes;
        bytes.reserve(inner.size());
        for (QChar c : inner) {
            // One character stands for one byte of the same number; a larger one is refused rather
            // than cut down.
            if (c.unicode() > 0xFF)
                return std::nullopt;
            bytes.append(char(c.unicode()));
        }
        return QVariant(bytes);
    }
    return std::nullopt;
}

void appendHex(QByteArray& out, char32_t c) {
    out += "\\x" + QByteArray::number(uint(c), 16);
}

// The inverse of unescape(), character for character what Velmora has always written: quoted
// when the value holds ';', ',' or '=' or starts or ends with a blank; bytes past ASCII as \x
// escapes inside @ByteArray(...), plain UTF-8 elsewhere.
void appendEscaped(QByteArray& out, const QString& text) {
    // Text of the user's that starts this way is not mistaken for bytes: valueText() has already
    // put a second '@' in front of it.
    const bool rawUtf8 = !text.startsWith(QLatin1String("@ByteArray("));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (char32_t c : text.toStdU32String()) {
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // The flag stays set, because this escape is open-ended too: byte 0x01 followed by "1f"
        // becomes \x1\x31\x66. Written bare, \x11f would read back as one character.
        if (escapeNextIfDigit && isHexDigit(c)) {
            appendHex(out, c);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && !rawUtf8)) {
                appendHex(out, c);
                escapeNextIfDigit = true;
            } else if (c < 0x80) {
                out += char(c);
            } else {
                out += QString::fromStdU32String(std::u32string(1, c)).toUtf8();
            }
        }
    }
    // Looks at the bytes written, where a tab is already an escape, so a space is the one blank to
    // test for. Without the quotes unescape() would drop it.
    if (needsQuotes || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString valueText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest digits that read back as the same double.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        // Latin-1 maps byte 0xE9 to U+00E9, which appendEscaped() writes as \xe9 and readValue()
        // turns back into that byte.
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + u')';
    default: {
        const QString text = value.toString();
        return text.startsWith(u'@') ? u'@' + text : text;
    }
    }
}

} // namespace

// When `problem` is set, the result may still hold what was read before the bad line, so look at
// `problem` first.
SettingsText parseSettingsText(QByteArrayView bytes, const QStringList& knownKeys) {
    SettingsText result;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        result.problem = QStringLiteral("it is not UTF-8 text");
        return result;
    }
    // Left in place, a byte order mark would hide the '[' of a header on the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const bool control = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t';
    });
    if (control) {
        result.problem = QStringLiteral("it holds control characters");
        return result;
    }
    // Pairs go first: replacing a lone '\r' before them would turn one line end into two and throw
    // off the line numbers in `problem`.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');

    QString section;
    int number = 0;
    for (const QString& line : text.split(u'\n')) {
        ++number;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        result.hasContent = true;
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']')) {
                result.problem = QStringLiteral("line %1 opens a section it does not close").arg(number);
                return result;
            }
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // The empty name makes keys under [General] and keys before any header equal.
            if (section == QLatin1String("General"))
                section.clear();
            continue;
        }
        // Splits at the first '=', so the value may hold more of them. Without one, indexOf()
        // gives -1, the key comes out empty and the line is refused just like "=x".
        const qsizetype equals = trimmed.indexOf(u'=');
        const QString key = trimmed.left(std::max<qsizetype>(equals, 0)).trimmed();
        if (key.isEmpty()) {
            result.problem = QStringLiteral("line %1 is not a key=value line").arg(number);
            return result;
        }
        const QString raw = trimmed.mid(equals + 1).trimmed();
        if (section.isEmpty() && knownKeys.contains(key)) {
            result.hasKnownKey = true;
            // The last line for a key decides, even if it does not read: a=1 followed by a=@Rect(1
            // 2 3 4) leaves `a` without a value.
            if (auto value = readValue(raw))
                result.values.insert(key, *value);
            else
                result.values.remove(key);
            continue;
        }
        auto same = [&](const SettingsText::ForeignLine& f) { return f.section == section && f.key == key; };
        // A repeated foreign key keeps its last value, at the later position.
        std::erase_if(result.foreign, same);
        result.foreign.push_back({section, key, raw});
    }
    return result;
}

QByteArray formatSettingsText(const QVariantMap& values,
                              const std::vector<SettingsText::ForeignLine>& foreign) {
    QByteArray out = "[General]\n";
    for (auto it = values.begin(); it != values.end(); ++it) {
        out += it.key().toUtf8() + '=';
        appendEscaped(out, valueText(it.value()));
        out += '\n';
    }
    QStringList sections;
    // Keys without a section must go out before the first other header, or they would be read back
    // as part of that section. Raw values are still escaped, so they are copied as they are;
    // appendEscaped() would double their backslashes.
    for (const auto& f : foreign) {
        if (f.section.isEmpty())
            out += f.key.toUtf8() + '=' + f.rawValue.toUtf8() + '\n';
        else if (!sections.contains(f.section))
            sections.append(f.section);
    }
    // Sections follow in order of first appearance; one that was split across the file comes out
    // joined.
    for (const QString& section : sections) {
        out += "\n[" + section.toUtf8() + "]\n";
        for (const auto& f : foreign) {
            if (f.section == section)
                out += f.key.toUtf8() + '=' + f.rawValue.toUtf8() + '\n';
        }
    }
    return out;
}

} // namespace velmora::settings
