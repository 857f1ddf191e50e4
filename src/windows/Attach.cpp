#include "app/Controller.h"
#include "windows/Windows.h"

namespace velmora {

std::optional<WindowAnchor> Controller::attachToWindow(const Rect& frame) {
    if (!model.attachToWindows())
        return std::nullopt;
    const auto info = Windows::windowUnder(frame, platform_.windowServer, platform_.screens,
                                           platform_.application.processId());
    if (!info)
        return std::nullopt;

    std::optional<QString> title;
    if (model.followTabs()) {
        Accessibility& ax = platform_.accessibility;
        if (ax.isTrusted()) {
            // The element is not kept: the caller clears the mask's cached one and the tracking
            // loop looks it up again, so a stale element never outlives its window.
            if (auto element = Windows::accessibilityWindow(ax, info->pid, info->cgFrame)) {
                if (auto t = Windows::title(ax, *element)) {
                    QString normalized = Windows::normalizedTitle(*t);
                    if (!normalized.isEmpty())
                        title = std::move(normalized);
                }
            }
        } else {
            promptForAccessibility();
        }
    }
    return makeAnchor(*info, frame, std::move(title));
}

void Controller::promptForAccessibility() {
    // A person who dismissed the prompt is not asked again in this run.
    if (askedForAccessibility)
        return;
    askedForAccessibility = true;
    platform_.accessibility.promptForTrust();
}

} // namespace velmora
