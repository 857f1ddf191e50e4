#pragma once

// The text of the settings file: INI, as people read and edit it, in the dialect Velmora has
// always written (Qt's: a [General] section, C-style escapes, "@ByteArray(...)" for bytes).
// Values are only ever text or bytes here. A typed blob ("@Variant(...)", "@Rect(...)", ...) is
// never decoded: decoding one runs a type deserialiser on whatever another program put in the
// file, so such a value simply counts as absent.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <vector>

namespace velmora::settings {

struct SettingsText {
    // A line of another section, or a key of [General] we do not know, kept as it was written so
    // that rewriting the file loses nothing a person added.
    struct ForeignLine {
        QString section; // empty for [General]
        QString key;
        QString rawValue;
    };

    // The known keys that read as a value: QString or QByteArray.
    QVariantMap values;
    std::vector<ForeignLine> foreign;
    // A known key appears at all (even with a value that does not read).
    bool hasKnownKey = false;
    // Something other than blank lines and comments is in the file.
    bool hasContent = false;
    // Why the text cannot be a settings file; empty when it can.
    QString problem;
};

// Reads `bytes`, taking only `knownKeys` of the [General] section (or of no section) as values.
SettingsText parseSettingsText(QByteArrayView bytes, const QStringList& knownKeys);

// The file's text for `values` (bool, double, QString or QByteArray; keys sorted) and the foreign
// lines to keep.
QByteArray formatSettingsText(const QVariantMap& values,
                              const std::vector<SettingsText::ForeignLine>& foreign = {});

} // namespace velmora::settings
