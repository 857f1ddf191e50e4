#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace velmora::desktop {

// The shipped symbols in one colour: `id` is "<symbol>/<rrggbb>" (white without a colour); draws
// qrc:/notch/icons/<symbol>.svg at `size` and paints its shape in that colour. Names that are not
// plain symbol names draw nothing.
QImage notchIcon(const QString& id, QSize size);

} // namespace velmora::desktop
