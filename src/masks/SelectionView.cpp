#include "masks/SelectionView.h"

// Not built yet: filled in with the area selection.
namespace velmora {

void SelectionView::mouseDown(const MouseEvent&) {}
void SelectionView::mouseDragged(const MouseEvent&) {}
void SelectionView::mouseUp(const MouseEvent&) {}
bool SelectionView::keyDown(const KeyEvent&) { return true; }
void SelectionView::draw(Canvas&, Size) const {}
void SelectionView::updateSelection(Point) {}

} // namespace velmora
