#include "masks/MaskView.h"

// Not built yet: filled in with the mask views.
namespace velmora {

Rect MaskView::closeArea(Size b) { return {2, b.height - 30, 28, 28}; }
Rect MaskView::resizeArea(Size b) { return {b.width - 24, 0, 24, 24}; }
void MaskView::mouseDown(const MouseEvent&) {}
void MaskView::mouseDragged(const MouseEvent&) {}
void MaskView::mouseUp(const MouseEvent&) {}
void MaskView::rightMouseDown(const MouseEvent&) {}
void MaskView::draw(Canvas&, Size) const {}

} // namespace velmora
