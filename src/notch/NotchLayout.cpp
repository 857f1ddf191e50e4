#include "app/Controller.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
// Screens without a camera housing get a strip as high as their menu bar, within these bounds.
constexpr double kMinFallbackStripHeight = 24.0;
constexpr double kMaxFallbackStripHeight = 40.0;
constexpr double kMinStripWidth = 180.0;
// 32 points on each side of the camera housing.
constexpr double kStripMargin = 64.0;
constexpr double kOpenPanelSideMargin = 20.0;
constexpr double kMaxOpenPanelWidth = 460.0;
// Offered to the content when measuring it, so that only its own needs decide its height.
constexpr double kMeasuringHeight = 4000.0;
constexpr double kAnimationSeconds = 0.22;

double stripHeight(const Screen& screen) {
    if (screen.safeAreaTopInset > 0)
        return screen.safeAreaTopInset;
    const double menuBar = screen.frame.maxY() - screen.visibleFrame.maxY();
    return std::clamp(menuBar, kMinFallbackStripHeight, kMaxFallbackStripHeight);
}

double stripWidth(const Screen& screen) {
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea)
        return kMinStripWidth;
    const double housing = screen.auxiliaryTopRightArea->minX() - screen.auxiliaryTopLeftArea->maxX();
    return std::max(kMinStripWidth, housing + kStripMargin);
}
} // namespace

void Controller::layoutNotch(bool animate) {
    const std::vector<Screen> screens = platform_.screens.screens();
    if (screens.empty() || !notch)
        return;
    const Screen& primary = screens.front();
    const Rect& f = primary.frame;

    const double t = stripHeight(primary);
    const double s = stripWidth(primary);
    const double p = std::min(f.width - kOpenPanelSideMargin, kMaxOpenPanelWidth);

    // Equal values are not assigned again, so the bound views are not told of a change.
    if (model.top() != t)
        model.setTop(t);
    if (model.stripWidth() != s)
        model.setStripWidth(s);
    if (model.panelWidth() != p)
        model.setPanelWidth(p);

    double w = s;
    double h = t;
    if (model.expanded()) {
        w = p;
        h = std::ceil(platform_.notchContent.measureExpandedHeight(model, p, kMeasuringHeight));
    }

    const Rect frame{f.midX() - 0.5 * w, f.maxY() - h, w, h};
    // Hover hit-testing works on where the panel is going, never on a frame mid-animation.
    notchTarget = frame;

    if (animate && !platform_.panels.reduceMotion())
        notch->window().animateFrame(frame, kAnimationSeconds);
    else
        notch->setFrame(frame);

    // While covered the notch stays ordered out; it still follows the screen, ready for the reveal.
    if (!isCovered)
        notch->orderFrontRegardless();
    // The hit area moved or the panel opened or closed under a pointer that may be resting.
    wakeHoverTick();
}

} // namespace velmora
