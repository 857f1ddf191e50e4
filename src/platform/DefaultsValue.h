#pragma once

// How a stored settings value is read as a boolean, a number or bytes. Stores written by hand or
// by older versions may hold text where a number belongs; anything that does not read cleanly
// counts as absent, so it falls back to the registered default.

#include <QByteArray>
#include <QVariant>
#include <optional>

namespace velmora::defaults {

// true/false, "true"/"false"/"yes"/"no"/"1"/"0", or a finite number (non-zero = true).
std::optional<bool> readBool(const QVariant& value);
// A finite number, or text that reads as one. NaN and infinities count as absent.
std::optional<double> readDouble(const QVariant& value);
// Bytes or text (as UTF-8).
std::optional<QByteArray> readData(const QVariant& value);

} // namespace velmora::defaults
