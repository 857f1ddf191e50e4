#include "app/Controller.h"

#include <QPointer>
#include <vector>

namespace velmora {

namespace {
const QString kAuthenticationReason = QStringLiteral("reveal your Velmora-covered workspace");

// The parts of `area` that none of `pieces` hides, as rectangles that do not overlap.
std::vector<Rect> uncoveredParts(const Rect& area, const std::vector<Rect>& pieces) {
    std::vector<Rect> bare;
    if (!area.isEmpty())
        bare.push_back(area);
    for (const Rect& piece : pieces) {
        std::vector<Rect> left;
        for (const Rect& r : bare) {
            const Rect cut = r.intersected(piece);
            if (cut.isEmpty()) {
                left.push_back(r);
                continue;
            }
            // What lies below, above, left and right of the cut stays bare.
            const Rect around[] = {
                {r.minX(), r.minY(), r.width, cut.minY() - r.minY()},
                {r.minX(), cut.maxY(), r.width, r.maxY() - cut.maxY()},
                {r.minX(), cut.minY(), cut.minX() - r.minX(), cut.height},
                {cut.maxX(), cut.minY(), r.maxX() - cut.maxX(), cut.height},
            };
            for (const Rect& a : around)
                if (!a.isEmpty())
                    left.push_back(a);
        }
        bare = std::move(left);
    }
    return bare;
}
} // namespace

void Controller::toggleCover() {
    // The command only ever raises the cover; its own button takes it down.
    if (isCovered)
        return;
    endSelection();
    collapse();
    isCovered = true;
    if (notch)
        notch->orderOut();
    refreshUndoKeys();
    raiseCovers();
}

void Controller::raiseCovers() {
    coverTints.clear();
    const QString title = model.authentication() ? QStringLiteral("Authenticate to reveal")
                                                 : QStringLiteral("Reveal screen");
    // Covers raised while a password prompt is open (a screen change) wait below it with the others.
    const int level = authBusy ? platform_.panels.floatingLevel() : coverLevel();
    QPointer<Controller> self(this);
    const std::vector<Screen> screens = platform_.screens.screens();
    // Screen sharing and recording capture the whole desktop, also where no display shows it: those
    // parts get covers without a button, ordered first so that they stand below the screens' covers.
    std::vector<Rect> frames;
    for (const Screen& screen : screens)
        frames.push_back(screen.frame);
    for (const Rect& part : uncoveredParts(platform_.screens.desktopFrame(), frames)) {
        auto panel = std::make_shared<OverlayPanel>(platform_.panels.makePanel(PanelKind::cover, part, level));
        if (TintLayer* tint = makeGlass(*panel, model.solid(), false, part.width, part.height, model.density()))
            coverTints.push_back(tint);
        coverFill.push_back(panel);
        panel->orderFrontRegardless();
    }
    for (const Screen& screen : screens) {
        auto panel = std::make_shared<OverlayPanel>(platform_.panels.makePanel(PanelKind::cover, screen.frame, level));
        if (TintLayer* tint = makeGlass(*panel, model.solid(), false, screen.frame.width, screen.frame.height,
                                        model.density()))
            coverTints.push_back(tint);
        panel->window().addCentredButton(title, [self] {
            if (self)
                self->reveal();
        });
        covers.push_back(panel);
        panel->orderFrontRegardless();
    }
}

void Controller::reveal() {
    // A prompt is already open: further clicks wait for its answer.
    if (authBusy || !isCovered)
        return;
    if (!model.authentication()) {
        uncover();
        return;
    }
    Authenticator& authenticator = platform_.authenticator;
    if (!authenticator.canEvaluate()) {
        uncover();
        model.setMessage(QStringLiteral("Authentication unavailable on this computer"));
        return;
    }

    authBusy = true;
    // Low enough for the password prompt to show above the covers.
    for (const auto& panel : covers)
        panel->setLevel(platform_.panels.floatingLevel());
    for (const auto& panel : coverFill)
        panel->setLevel(platform_.panels.floatingLevel());

    // The reply comes on the authenticator's thread: it touches nothing but the weak reference and
    // hands the answer to the main thread, where the controller may already be gone.
    QPointer<Controller> self(this);
    Timers& timers = platform_.timers;
    authenticator.evaluate(kAuthenticationReason, [self, &timers](bool success) {
        timers.postToMain([self, success] {
            if (self)
                self->authenticationReplied(success);
        });
    });
}

void Controller::authenticationReplied(bool success) {
    authBusy = false;
    if (success) {
        uncover();
        return;
    }
    // Failed or cancelled: the covers stand above everything again and the button works as before.
    // The fill goes up first, to stay below the screens' covers.
    for (const auto& panel : coverFill)
        panel->setLevel(coverLevel());
    for (const auto& panel : covers)
        panel->setLevel(coverLevel());
}

void Controller::uncover() {
    for (const auto& panel : covers)
        panel->close();
    for (const auto& panel : coverFill)
        panel->close();
    coverTints.clear();
    covers.clear();
    coverFill.clear();
    isCovered = false;
    // The pointer may rest at the notch; the panel must not pop open the moment the cover goes.
    hoverSuppressed = true;
    layoutNotch(false);
    refreshUndoKeys();
}

} // namespace velmora
