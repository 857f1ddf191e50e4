/*
 * Converts stored settings by the variant's actual type, so a list, map or invalid variant yields
 * none whatever QVariant itself could convert. readBool settles booleans and words, then hands the
 * rest to readDouble, whose rejections therefore apply to booleans too.
 */
#include "platform/DefaultsValue.h"

#include <QString>
#include <cmath>

namespace velmora::defaults {

std::optional<bool> readBool(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes")
            return true;
        if (text == u"false" || text == u"no")
            return false;
        // Other text follows the number rules: "2" and "-1" are true, "0.0" is false, and empty
        // text gives none.
        if (auto number = readDouble(text))
            return *number != 0;
        return std::nullopt;
    }
    default:
        if (auto number = readDouble(value))
            return *number != 0;
        return std::nullopt;
    }
}

std::optional<double> readDouble(const QVariant& value) {
    double number = 0;
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        number = value.toDouble(&ok);
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        number = value.toString().trimmed().toDouble(&ok);
        break;
    default:
        return std::nullopt;
    }
    // The parser accepts "inf" and "nan" with ok set, so ok alone would let them through.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<QByteArray> readData(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QString:
        return value.toString().toUtf8();
    // Numbers and booleans are not turned into their text here.
    default:
        return std::nullopt;
    }
}

} // namespace velmora::defaults
