#include "app/Controller.h"
#include "windows/Windows.h"

#include <QPointer>
#include <algorithm>

namespace velmora {

namespace {

bool hasAnchor(const std::shared_ptr<MaskPanel>& p) { return p->anchor.has_value(); }

// Order the panel out once; the loop never re-orders a panel that is already out.
void hideTracked(MaskPanel& p) {
    if (!p.trackedHidden) {
        p.trackedHidden = true;
        p.orderOut();
    }
}

} // namespace

void Controller::updateTracking() {
    if (std::any_of(masks.begin(), masks.end(), hasAnchor)) {
        if (trackTimer)
            return;
        QPointer<Controller> self(this);
        if (!trackWatching) {
            // A window server that tells us when windows change lets us run only then: nothing
            // runs while nothing moves. One that cannot gets looked at 60 times a second.
            trackWatching = platform_.windowServer.watchChanges([self] {
                if (self)
                    self->track();
            });
            if (!trackWatching) {
                trackTimer = platform_.timers.scheduleRepeating(1.0 / 60, 0, [self] {
                    if (self)
                        self->track();
                });
                return;
            }
        }
        // The masks changed: that is news too. Run once the current event is over.
        if (!trackPosted) {
            trackPosted = true;
            platform_.timers.postToMain([self] {
                if (!self)
                    return;
                self->trackPosted = false;
                if (self->trackWatching)
                    self->track();
            });
        }
        return;
    }
    if (trackTimer) {
        trackTimer->invalidate();
        trackTimer.reset();
    }
    if (trackWatching) {
        platform_.windowServer.watchChanges({});
        trackWatching = false;
    }
}

void Controller::track() {
    ++trackTick;

    std::vector<std::shared_ptr<MaskPanel>> anchored;
    std::copy_if(masks.begin(), masks.end(), std::back_inserter(anchored), hasAnchor);
    if (anchored.empty()) {
        updateTracking();
        return;
    }

    // Unchanged since the last run (a title read, our own masks), the list is not converted again.
    const std::vector<Info>& windows =
        trackList.list(platform_.windowServer, platform_.screens, platform_.application.processId());
    Accessibility& ax = platform_.accessibility;
    const bool followTabs = model.followTabs();
    // Polled, titles are read on every second tick and vanished windows looked for once a second;
    // run on news of a change, the change may be either.
    const bool readTitles = followTabs && (trackWatching || trackTick % 2 == 0) && ax.isTrusted();
    const bool checkExistence = trackWatching || trackTick % 60 == 0;

    std::vector<MaskPanel*> gone;
    for (const auto& panel : anchored) {
        MaskPanel& p = *panel;
        if (!p.anchor || p.dragging)
            continue;
        const WindowAnchor& a = *p.anchor;

        const auto found = std::find_if(windows.begin(), windows.end(),
                                         [&](const Info& w) { return w.id == a.windowID; });
        if (found == windows.end()) {
            // Minimised, hidden, on another desktop, or closed: only the existence query, once a
            // second, tells the last apart from the others.
            hideTracked(p);
            if (checkExistence && !platform_.windowServer.windowExists(a.windowID))
                gone.push_back(&p);
            continue;
        }

        // Placed by the window's own area, as it was tied; cut to the whole window.
        const Rect& c = found->content;
        const Size s = p.size;
        const double x = a.pinRight ? c.maxX() - a.dx - s.width : c.minX() + a.dx;
        const double y = a.pinBottom ? c.minY() + a.dy : c.maxY() - a.dy - s.height;
        const Rect target = Rect{x, y, s.width, s.height}.intersected(found->frame);
        if (target.isEmpty()) {
            hideTracked(p);
            continue;
        }
        p.syncTie();
        if (p.frame() != target)
            p.setFrame(target);

        if (a.title && followTabs) {
            if (readTitles) {
                if (!p.axWindow)
                    p.axWindow = Windows::accessibilityWindow(ax, a.pid, found->cgFrame);
                if (p.axWindow) {
                    if (auto t = Windows::title(ax, *p.axWindow))
                        p.onOtherTab = Windows::normalizedTitle(*t) != *a.title;
                    else
                        p.axWindow.reset(); // searched again at the next title tick
                }
            }
        } else {
            p.onOtherTab = false;
        }

        const auto k = found - windows.begin();
        const bool covered = std::any_of(windows.begin(), windows.begin() + k,
                                         [&](const Info& front) { return front.frame.contains(target); });
        if (covered) {
            hideTracked(p);
            continue;
        }

        const bool hide = p.onOtherTab;
        if (hide != p.trackedHidden) {
            p.trackedHidden = hide;
            if (hide)
                p.orderOut();
            else
                p.orderFrontRegardless();
        }
    }

    if (!gone.empty()) {
        for (MaskPanel* p : gone)
            p->close();
        std::erase_if(masks, [&](const std::shared_ptr<MaskPanel>& m) {
            return std::find(gone.begin(), gone.end(), m.get()) != gone.end();
        });
        model.setCount(static_cast<qint64>(masks.size()));
        updateTracking();
    }
}

void Controller::attachmentSettingsChanged() {
    if (model.followTabs() && model.attachToWindows() && !platform_.accessibility.isTrusted())
        promptForAccessibility();
    // Free masks are not tied to windows after the fact; new ties come with the next edit.
    if (model.attachToWindows())
        return;

    for (const auto& panel : masks) {
        MaskPanel& p = *panel;
        if (!p.anchor)
            continue;
        p.anchor.reset();
        p.axWindow.reset();
        p.onOtherTab = false;
        p.syncTie();
        p.setFrame(Rect{p.frame().origin(), p.size});
        if (p.trackedHidden) {
            p.trackedHidden = false;
            p.orderFrontRegardless();
        }
    }
    updateTracking();
}

} // namespace velmora
