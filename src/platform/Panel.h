#pragma once

#include "platform/Geometry.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace velmora {

class CustomView;
class Model;

// What a panel is for; it names the window for compositors and tests and decides key behaviour.
enum class PanelKind { mask, notch, selection, cover };

// The black tint over the blur of a glass panel.
class TintLayer {
public:
    TintLayer() = default;
    TintLayer(const TintLayer&) = delete;
    TintLayer& operator=(const TintLayer&) = delete;
    virtual ~TintLayer() = default;

    // Black at this alpha, exactly (0 leaves the blur untinted).
    virtual void setAlpha(double alpha) = 0;
    // The alpha last set.
    virtual double alpha() const = 0;
};

// A push button inside a panel.
class PushButton {
public:
    PushButton() = default;
    PushButton(const PushButton&) = delete;
    PushButton& operator=(const PushButton&) = delete;
    virtual ~PushButton() = default;

    // The text on the button.
    virtual QString title() const = 0;
};

// A borderless window of ours, floating above every other window at its level.
class Panel {
public:
    Panel() = default;
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;
    virtual ~Panel() = default;

    // What the panel is for.
    virtual PanelKind kind() const = 0;
    // The frame in screen space.
    virtual Rect frame() const = 0;
    // Move and resize at once, redrawing the content.
    virtual void setFrame(const Rect& frame) = 0;
    // Move and resize over `duration` seconds with ease-out timing.
    virtual void animateFrame(const Rect& frame, double duration) = 0;
    // The stacking level; higher levels stand above lower ones.
    virtual int level() const = 0;
    // Change the stacking level.
    virtual void setLevel(int level) = 0;
    // Show the panel in front of its level without activating the application.
    virtual void orderFrontRegardless() = 0;
    // Hide the panel; it can be shown again.
    virtual void orderOut() = 0;
    // Hide the panel for good; it is never shown again.
    virtual void close() = 0;
    // On screen now.
    virtual bool isVisible() const = 0;
    // Closed by `close`.
    virtual bool isClosed() const = 0;
    // Let pointer input pass through to whatever lies beneath (true) or take it (false).
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // Whether pointer input passes through.
    virtual bool ignoresMouseEvents() const = 0;
    // Take the keyboard (only panels that may become key).
    virtual void makeKey() = 0;
    // Ride inside another application's window, given by its number in the window list: the window
    // system then moves, hides and overlaps the panel together with that window, while its frame
    // stays in screen space. 0 makes it a free panel again, where it is. A window that cannot be
    // ridden (gone, unknown) leaves the panel free; the request is kept.
    virtual void tieTo(std::uint32_t windowNumber) = 0;
    // The window number last asked for by tieTo; 0 for a free panel.
    virtual std::uint32_t tiedWindow() const = 0;

    // Frosted glass (blur beneath plus a black tint at `density`) or, when `solid`, opaque black;
    // `rounded` gives corners of radius 14. Returns the tint, or none for solid.
    virtual TintLayer* installGlass(bool solid, bool rounded, double density) = 0;
    // The view drawn on top of everything else and fed the panel's pointer and key events.
    virtual void setContentView(CustomView* view) = 0;
    // Redraw the content view.
    virtual void setNeedsDisplay() = 0;
    // A 220 x 36 push button kept centred in the panel that runs `action` when clicked.
    virtual PushButton* addCentredButton(const QString& title, std::function<void()> action) = 0;
};

// Creation of panels and the level ladder.
class Panels {
public:
    Panels() = default;
    Panels(const Panels&) = delete;
    Panels& operator=(const Panels&) = delete;
    virtual ~Panels() = default;

    // A new, hidden panel of `kind` at `frame` and `level`. Masks never take the keyboard.
    virtual std::unique_ptr<Panel> makePanel(PanelKind kind, const Rect& frame, int level) = 0;
    // The level of pop-up menus, the base of our ladder.
    virtual int popUpMenuLevel() const = 0;
    // The level of floating windows, where covers wait while a password prompt is open.
    virtual int floatingLevel() const = 0;
    // The user asked the desktop to reduce motion.
    virtual bool reduceMotion() const = 0;
};

// The control panel's content, hosted in the notch panel.
class NotchContentHost {
public:
    NotchContentHost() = default;
    NotchContentHost(const NotchContentHost&) = delete;
    NotchContentHost& operator=(const NotchContentHost&) = delete;
    virtual ~NotchContentHost() = default;

    // Show the content bound to `model` in `panel`; the content never resizes the panel.
    virtual void host(Panel& panel, Model& model) = 0;
    // The height the open content needs at `width` when offered `availableHeight`.
    virtual double measureExpandedHeight(Model& model, double width, double availableHeight) = 0;
    // Drop every view bound to `model`, before the model goes: a view outliving its model would
    // evaluate its bindings against nothing.
    virtual void release(Model& model) = 0;
};

} // namespace velmora
