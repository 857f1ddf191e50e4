#pragma once

#include <QQuickPaintedItem>
#include <QRawFont>
#include <optional>

namespace velmora {
class Model;
}

namespace velmora::desktop {

// The closed strip drawn with QPainter, without the QML engine: what the notch panel shows in its
// first frame, so that the strip appears before the engine has started and the control panel's
// views are loaded. It draws what NotchRoot draws for a closed panel (black, square top, rounded
// bottom, the symbol and the mask count or the toggle shortcut) and a click on it opens the panel
// as the strip does.
class StripPreview : public QQuickPaintedItem {
public:
    StripPreview(Model& model, QQuickItem* parent);

    void paint(QPainter* painter) override;
    // NotchRoot's corner radius while the panel is closed.
    static constexpr int kCornerRadius = 12;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Model& model_;
    // The caption's font, found on first use.
    std::optional<QRawFont> font_;
};

} // namespace velmora::desktop
