#pragma once

#include "platform/View.h"

#include <functional>
#include <optional>

namespace velmora {

// The content of a selection overlay: dims the screen, shows a hint and the rectangle being dragged.
class SelectionView : public CustomView {
public:
    explicit SelectionView(Size bounds) : bounds(bounds) {}

    Size bounds;                                // the view's size: its screen's size
    std::optional<Point> start;                 // where the last press happened
    Rect selection;                             // the rectangle dragged so far, inside the bounds
    std::function<void(Rect)> complete;         // reports a finished rectangle (view coordinates)
    std::function<void()> cancel;               // reports that the selection was given up

    // The hint drawn near the bottom-left corner of every screen.
    static QString hintText() { return QStringLiteral("Drag to hide an area  •  Esc to cancel"); }

    void mouseDown(const MouseEvent& event) override;
    void mouseDragged(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    bool keyDown(const KeyEvent& event) override;
    void draw(Canvas& canvas, Size size) const override;
    CursorShape cursor() const override { return CursorShape::crosshair; }

private:
    void updateSelection(Point p);
};

} // namespace velmora
