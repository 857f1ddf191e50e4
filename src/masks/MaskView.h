#pragma once

#include "platform/View.h"

#include <functional>

namespace velmora {

// What a press on a mask is doing.
enum class Drag { none, move, resize, close };

// The view over a mask's glass. In edit mode it draws an outline, a close button and a resize
// handle, and moves, resizes or closes the mask with the pointer; otherwise it draws nothing.
class MaskView : public CustomView {
public:
    std::function<void()> remove;     // asks for this mask to be removed
    std::function<void()> beginEdit;  // a move or resize drag starts
    std::function<void()> endEdit;    // a move or resize drag ends
    bool editing = false;             // handles drawn and pointer input handled
    Point origin;                     // pointer in screen space at the last press
    Rect initial;                     // the window's frame at the last press
    Drag drag = Drag::none;

    // The close button, top-left: (2, h - 30, 28, 28).
    static Rect closeArea(Size bounds);
    // The resize handle, bottom-right: (w - 24, 0, 24, 24).
    static Rect resizeArea(Size bounds);

    void mouseDown(const MouseEvent& event) override;
    void mouseDragged(const MouseEvent& event) override;
    void mouseUp(const MouseEvent& event) override;
    void rightMouseDown(const MouseEvent& event) override;
    void draw(Canvas& canvas, Size size) const override;
};

} // namespace velmora
