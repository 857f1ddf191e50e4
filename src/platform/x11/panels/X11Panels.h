#pragma once

#include "platform/Panel.h"
#include "platform/x11/panels/HeapTrim.h"
#include "platform/x11/glass/GlassSource.h"
#include "platform/x11/glass/KWinBlur.h"

namespace velmora::x11 {

class X11Stacking;
class X11Ties;

// Makes our panels: the notch panel as a StripWindow that later holds the Qt Quick views, every other
// kind painted with QPainter.
class X11Panels : public Panels {
public:
    // Masks tied to a window ride inside it when `ties` is given.
    // On a rootless server (Xwayland) the display composites every window, and glass cannot read
    // what lies beneath where no X window is.
    explicit X11Panels(X11Stacking& stacking, X11Ties* ties = nullptr, bool rootless = false)
        : stacking_(stacking), ties_(ties), rootless_(rootless) {
        glass_.setRootless(rootless);
    }

    std::unique_ptr<Panel> makePanel(PanelKind kind, const Rect& frame, int level) override;
    // The ladder's base; only the order of levels matters on X11, the numbers are the familiar ones.
    int popUpMenuLevel() const override { return 101; }
    int floatingLevel() const override { return 3; }
    bool reduceMotion() const override;

private:
    X11Stacking& stacking_;
    X11Ties* ties_;
    const bool rootless_;
    // What lies beneath every glass panel; it starts watching the screen when the first glass shows.
    GlassSource glass_;
    // Whether KWin blurs behind glass for us; asked when the first mask or cover is made.
    KWinBlur blur_;
    // Returns freed memory to the system after many panels have closed together.
    HeapTrim heapTrim_;
};

} // namespace velmora::x11
