#pragma once

#include "platform/View.h"

class QPainter;

namespace velmora::desktop {

// The logic's drawing calls on a QPainter. Views draw with the origin at the bottom-left and y up;
// the painter's device has it at the top-left, so every y is flipped against the view's height.
class QPainterCanvas : public Canvas {
public:
    QPainterCanvas(QPainter& painter, double height) : painter_(painter), height_(height) {}

    void fillRect(const Rect& r, Color c) override;
    void fillRoundedRect(const Rect& r, double radius, Color c) override;
    void strokeRoundedRect(const Rect& r, double radius, Color c, double width) override;
    void fillOval(const Rect& r, Color c) override;
    void strokeLine(Point a, Point b, Color c, double width) override;
    void drawText(const QString& text, Point at, Color c, double pointSize, bool mediumWeight) override;

private:
    QPainter& painter_;
    double height_;
};

} // namespace velmora::desktop
