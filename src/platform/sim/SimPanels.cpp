/*
 * Keeps panels as plain state and passes input to their content views. Each panel is owned by
 * whoever called makePanel(), while SimPanels holds raw pointers to it, the key panel and the
 * stacking counter, so it must outlive its panels. Changes to frame, level, visibility or tie end
 * in the owner's changed(), after the state is updated, so that an observer sees a consistent
 * picture.
 */
#include "platform/sim/SimPanels.h"

#include <algorithm>

namespace velmora::sim {

SimPanel::SimPanel(SimPanels& owner, PanelKind kind, const Rect& frame, int level)
    : owner_(owner), kind_(kind), frame_(frame), level_(level) {}

// Removes the owner's raw pointers to this panel, which would otherwise dangle in its list and as
// key panel.
SimPanel::~SimPanel() {
    std::erase(owner_.panels_, this);
    if (owner_.key_ == this)
        owner_.key_ = nullptr;
}

void SimPanel::setFrame(const Rect& frame) {
    frame_ = frame;
    ++frameSets;
    ++displayCount;
    owner_.changed();
}

void SimPanel::animateFrame(const Rect& frame, double duration) {
    // Logged here and not in frameSets, which lets a test tell animated moves from direct ones.
    animations.emplace_back(frame, duration);
    frame_ = frame; // the end frame; the animation's steps are the window system's business
    owner_.changed();
}

void SimPanel::setLevel(int level) {
    level_ = level;
    owner_.changed();
}

void SimPanel::orderFrontRegardless() {
    if (closed_)
        return;
    visible_ = true;
    // A fresh number from the shared counter puts this panel in front of those at its level, even
    // if it was already visible.
    order = owner_.nextOrder_++;
    owner_.changed();
}

void SimPanel::orderOut() {
    visible_ = false;
    if (owner_.key_ == this)
        owner_.key_ = nullptr;
    owner_.changed();
}

void SimPanel::close() {
    visible_ = false;
    // Nothing clears this flag, so a closed panel can't be shown again, yet it stays in the
    // owner's list until destroyed.
    closed_ = true;
    if (owner_.key_ == this)
        owner_.key_ = nullptr;
    owner_.changed();
}

void SimPanel::makeKey() {
    // Masks never take the keyboard; closed panels cannot.
    if (kind_ == PanelKind::mask || closed_)
        return;
    owner_.key_ = this;
}

void SimPanel::tieTo(std::uint32_t windowNumber) {
    // Repeats are dropped, so ties to 7, 7 and 0 on a free panel log 7, 0.
    if (windowNumber == tiedTo_)
        return;
    tiedTo_ = windowNumber;
    ties.push_back(windowNumber);
    owner_.changed();
}

bool SimPanel::isKey() const { return owner_.key_ == this; }

TintLayer* SimPanel::installGlass(bool solid, bool rounded, double density) {
    glass = Glass{solid, rounded};
    // Destroys the earlier tint, so a pointer from a previous call must not be used afterwards.
    // Solid glass has no tint and returns null.
    tint_.reset();
    if (solid)
        return nullptr;
    tint_ = std::make_unique<SimTint>();
    tint_->setAlpha(density);
    return tint_.get();
}

PushButton* SimPanel::addCentredButton(const QString& title, std::function<void()> action) {
    buttons_.push_back(std::make_unique<SimButton>(title, std::move(action)));
    // Each button is allocated separately, so this pointer stays valid when the vector grows.
    return buttons_.back().get();
}

MouseEvent SimPanel::event(Point screen) const {
    // Gives the position relative to the frame's origin, then the screen position: with the frame
    // at (100, 50), the point (130, 70) becomes (30, 20).
    return {{screen.x - frame_.x, screen.y - frame_.y}, screen};
}

void SimPanel::mouseDown(Point screen) {
    if (view_ && !ignoresMouse_)
        view_->mouseDown(event(screen));
}
void SimPanel::mouseDragged(Point screen) {
    if (view_ && !ignoresMouse_)
        view_->mouseDragged(event(screen));
}
// A release goes to the view that got the press, whatever the panel's input state is now.
void SimPanel::mouseUp(Point screen) {
    if (view_)
        view_->mouseUp(event(screen));
}
void SimPanel::rightMouseDown(Point screen) {
    if (view_ && !ignoresMouse_)
        view_->rightMouseDown(event(screen));
}
bool SimPanel::keyDown(const KeyEvent& e) { return view_ && view_->keyDown(e); }

std::vector<CanvasCall> SimPanel::draw() const {
    RecordingCanvas canvas;
    if (view_)
        view_->draw(canvas, frame_.size());
    // A member of a local is not moved implicitly, so without the move the calls would be copied.
    return std::move(canvas.calls);
}

std::unique_ptr<Panel> SimPanels::makePanel(PanelKind kind, const Rect& frame, int level) {
    auto panel = std::make_unique<SimPanel>(*this, kind, frame, level);
    panels_.push_back(panel.get());
    return panel;
}

void SimPanels::host(Panel& panel, Model&) { hosted = &panel; }

double SimPanels::measureExpandedHeight(Model&, double width, double) {
    measuredWidths.push_back(width);
    return contentHeight;
}

std::vector<SimPanel*> SimPanels::visible(std::optional<PanelKind> kind) const {
    std::vector<SimPanel*> out;
    for (SimPanel* p : panels_)
        if (p->isVisible() && (!kind || p->kind() == *kind))
            out.push_back(p);
    std::sort(out.begin(), out.end(), [](SimPanel* a, SimPanel* b) {
        // Level outweighs order: a panel at level 101 with order 1 comes before one at level 3
        // with order 9.
        return a->level() != b->level() ? a->level() > b->level() : a->order > b->order;
    });
    return out;
}

std::vector<SimPanel*> SimPanels::open(PanelKind kind) const {
    std::vector<SimPanel*> out;
    for (SimPanel* p : panels_)
        if (!p->isClosed() && p->kind() == kind)
            out.push_back(p);
    return out;
}

} // namespace velmora::sim
