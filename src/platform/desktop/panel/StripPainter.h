#pragma once

#include <QRawFont>
#include <QSizeF>
#include <optional>

class QPainter;

namespace velmora {
class Model;
}

namespace velmora::desktop {

// The closed strip drawn with QPainter, without the QML engine: what NotchRoot draws for a closed
// panel (black, square top, rounded bottom, the symbol and the mask count or the toggle shortcut).
class StripPainter {
public:
    // NotchRoot's corner radius while the panel is closed.
    static constexpr int kCornerRadius = 12;

    void paint(QPainter& painter, QSizeF size, const Model& model);

private:
    // The caption's font, found on first use.
    std::optional<QRawFont> font_;
};

} // namespace velmora::desktop
