#pragma once

namespace velmora::x11::glass {

// What says that the compositor blurs behind our windows. Each piece alone can lie: KWin leaves the
// root's announcement in place for a while after its blur effect is switched off, and keeps its
// effects loaded while another compositor (or none) holds the screen. Only all three together are
// trusted, and any one of them going away is enough to stop trusting it.
struct BlurSignals {
    // A compositing manager owns the screen's _NET_WM_CM_S<n> selection.
    bool compositor = false;
    // The root window carries _KDE_NET_WM_BLUR_BEHIND_REGION: a blur effect has claimed the property.
    bool announced = false;
    // KWin answers over D-Bus that its "blur" effect is loaded.
    bool effectLoaded = false;

    bool active() const { return compositor && announced && effectLoaded; }
};

// The answer to a question asked over D-Bus arrives later; when any signal went away in between, the
// answer may describe the world from before that, so it may only confirm a loss, never undo one.
// `asked` and `now` count the losses seen so far.
inline bool acceptEffectAnswer(bool loaded, unsigned askedAtLoss, unsigned lossesNow) {
    return !loaded || askedAtLoss == lossesNow;
}

} // namespace velmora::x11::glass
