#include "masks/SelectionView.h"

#include "platform/Panel.h"

#include <cmath>

namespace velmora {

namespace {
constexpr double kMinSide = 12;
constexpr std::uint16_t kEscapeKeyCode = 53;
} // namespace

void SelectionView::mouseDown(const MouseEvent& event) { start = event.location; }

void SelectionView::mouseDragged(const MouseEvent& event) {
    if (!start)
        return;
    updateSelection(event.location);
}

void SelectionView::mouseUp(const MouseEvent& event) {
    if (start)
        updateSelection(event.location);
    // Either action may end the selection and close this view's panel: nothing may follow them.
    if (selection.width >= kMinSide && selection.height >= kMinSide) {
        if (complete)
            complete(selection);
    } else if (cancel) {
        cancel();
    }
}

bool SelectionView::keyDown(const KeyEvent& event) {
    if (event.keyCode == kEscapeKeyCode && cancel)
        cancel();
    return true; // every key is taken, so none reaches another window by way of ours
}

void SelectionView::draw(Canvas& canvas, Size size) const {
    canvas.fillRect({0, 0, size.width, size.height}, Color::black(0.12));
    if (selection.width > 0) {
        canvas.fillRoundedRect(selection, 6, Color::white(0.15));
        canvas.strokeRoundedRect(selection, 6, Color::white(), 1.5);
    }
    canvas.drawText(hintText(), {30, 40}, Color::white(), 18, true);
}

void SelectionView::updateSelection(Point p) {
    const Rect dragged{std::min(p.x, start->x), std::min(p.y, start->y), std::abs(start->x - p.x),
                       std::abs(start->y - p.y)};
    // A selection never leaves its screen: it is cut at the edge.
    const Rect cut = dragged.intersected({0, 0, bounds.width, bounds.height});
    selection = cut.isNull() ? Rect{} : cut;
    if (window())
        window()->setNeedsDisplay();
}

} // namespace velmora
