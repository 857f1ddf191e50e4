#include "masks/MaskView.h"

#include "platform/Panel.h"

#include <algorithm>

namespace velmora {

namespace {
constexpr double kMinWidth = 40;
constexpr double kMinHeight = 30;
constexpr double kCornerRadius = 14;
} // namespace

Rect MaskView::closeArea(Size b) { return Rect(6, b.height - 26, 20, 20).insetBy(-4, -4); }
Rect MaskView::resizeArea(Size b) { return {b.width - 24, 0, 24, 24}; }

void MaskView::rightMouseDown(const MouseEvent&) {
    if (editing && remove)
        remove();
}

void MaskView::mouseDown(const MouseEvent& event) {
    if (!editing || !window())
        return;
    origin = event.screenLocation;
    initial = window()->frame();
    const Size bounds = initial.size();
    // The close button wins where it overlaps the resize handle on small masks.
    if (closeArea(bounds).contains(event.location)) {
        drag = Drag::close;
        return;
    }
    drag = resizeArea(bounds).contains(event.location) ? Drag::resize : Drag::move;
    if (beginEdit)
        beginEdit();
}

void MaskView::mouseDragged(const MouseEvent& event) {
    if (!editing || !window())
        return;
    // Always measured from the press, so rounding or lost events never add up.
    const double dx = event.screenLocation.x - origin.x;
    const double dy = event.screenLocation.y - origin.y;
    switch (drag) {
    case Drag::move:
        window()->setFrame({initial.minX() + dx, initial.minY() + dy, initial.width, initial.height});
        break;
    case Drag::resize: {
        // The top-left corner stays; the bottom-right corner follows the pointer.
        const double width = std::max(initial.width + dx, kMinWidth);
        const double height = std::max(initial.height - dy, kMinHeight);
        window()->setFrame({initial.minX(), initial.maxY() - height, width, height});
        break;
    }
    case Drag::none:
    case Drag::close:
        break;
    }
}

void MaskView::mouseUp(const MouseEvent& event) {
    // Edit mode is not consulted: a drag begun in edit mode always ends its edit.
    const Drag was = drag;
    drag = Drag::none;
    switch (was) {
    case Drag::move:
    case Drag::resize:
        if (endEdit)
            endEdit();
        break;
    case Drag::close:
        // Releasing outside the button cancels the close.
        if (window() && closeArea(window()->frame().size()).contains(event.location) && remove)
            remove();
        break;
    case Drag::none:
        break;
    }
}

void MaskView::draw(Canvas& canvas, Size size) const {
    if (!editing)
        return;
    const double w = size.width;
    const double h = size.height;
    const Color purple = Color::systemPurple();
    canvas.strokeRoundedRect(Rect(0, 0, w, h).insetBy(1, 1), kCornerRadius, purple, 2);
    canvas.fillOval({w - 17, 5, 12, 12}, purple);
    const Rect button{6, h - 26, 20, 20};
    canvas.fillOval(button, purple);
    const Rect cross = button.insetBy(6, 6);
    canvas.strokeLine({cross.minX(), cross.minY()}, {cross.maxX(), cross.maxY()}, Color::white(), 1.6);
    canvas.strokeLine({cross.minX(), cross.maxY()}, {cross.maxX(), cross.minY()}, Color::white(), 1.6);
}

} // namespace velmora
