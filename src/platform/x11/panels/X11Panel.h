#pragma once

#include "platform/Panel.h"

#include <QRect>
#include <cstdint>

class QWindow;
class QVariantAnimation;

namespace velmora::x11 {

class X11Stacking;
class X11Ties;

// What every panel of ours shares, whatever draws its content: an override-redirect top-level
// window (no frame, no taskbar entry, never moved by the window manager) at an exact frame, kept
// in level order above all other windows, named for its kind.
class X11Panel : public Panel {
public:
    // Without `ties` the panel stays a top-level window whatever it is tied to.
    X11Panel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level, X11Ties* ties = nullptr);
    ~X11Panel() override;

    PanelKind kind() const override { return kind_; }
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override;
    void animateFrame(const Rect& frame, double duration) override;
    int level() const override { return level_; }
    void setLevel(int level) override;
    void orderFrontRegardless() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    bool isClosed() const override { return closed_; }
    void setIgnoresMouseEvents(bool ignores) override;
    bool ignoresMouseEvents() const override { return ignoresMouse_; }
    void makeKey() override;
    void tieTo(std::uint32_t windowNumber) override;
    std::uint32_t tiedWindow() const override { return tiedTo_; }

    // For X11Ties. Our native window, 0 when none.
    std::uint32_t nativeId() const;
    // The window we ride in now; 0 on the root.
    std::uint32_t parentWindow() const { return parent_; }
    // Go where the tie asks: into the tied window's top-level window, or back onto the root.
    void reattach();
    // The parent changed size (its decoration may have changed): place the window again.
    void parentResized();
    // Our native window went down with its parent: make a new one and tie it again.
    void nativeLost();

    // The title the window carries for compositor rules and tests.
    static QString titleFor(PanelKind kind);
    // The native window, for tests and for hosts of content.
    QWindow* nativeWindow() const { return window_; }

protected:
    // Called by the subclass once its window exists (not yet shown).
    void adopt(QWindow* window);
    // The window now shows at `geometry` on the root, in device pixels (see ScreenSpace).
    virtual void applyGeometry(const QRect& geometry) = 0;
    virtual void showNative() = 0;
    virtual void hideNative() = 0;
    // Whether pointer input passes through the window.
    virtual void applyInputTransparency(bool transparent) = 0;
    // Called before the window is mapped by orderFrontRegardless.
    virtual void aboutToShow() {}
    // Whether the panel may ride inside another window.
    virtual bool canRide() const { return true; }
    // The window now rides inside `parent` at `rect` in its coordinates, or lies on the root
    // (`parent` 0) at `rect` in root coordinates.
    virtual void placedIn(std::uint32_t /*parent*/, const QRect& /*rect*/) {}
    // Replace a native window the server destroyed: make a new one (hidden) and adopt it. False
    // when this kind of panel cannot.
    virtual bool rebuildNative() { return false; }
    // Forget the native window before the subclass lets it go.
    void release();
    // Where the frame puts the window on the root, in whole device pixels covering all of it.
    QRect targetGeometry() const;

private:
    void stopAnimation();
    void giveFocusBack();
    // Apply the frame to the native window, in the parent's coordinates while riding.
    void placeNative();
    // Place the window on the root in device pixels: Qt's own geometry is in its scaled units,
    // which cannot name every device pixel.
    void placeOnRoot(const QRect& geometry);
    // Sets the native window's place and size in its parent's device pixels, exactly.
    void configureNative(const QRect& geometry);
    void moveTo(std::uint32_t parent);

    X11Stacking& stacking_;
    X11Ties* ties_;
    PanelKind kind_;
    Rect frame_;
    int level_;
    bool closed_ = false;
    bool ignoresMouse_ = false;
    QWindow* window_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    // The window that had the keyboard before this panel took it, to hand it back when we hide.
    std::uint32_t previousFocus_ = 0;
    // The window the core tied us to, the top-level window we ride in (0: root), where that
    // window's own area lies inside it, and the native geometry last applied while riding.
    std::uint32_t tiedTo_ = 0;
    std::uint32_t parent_ = 0;
    QPoint clientOffset_;
    QRect lastNative_;
    // The geometry last given on the root, where an animation starts from.
    QRect onRoot_;
    bool rebuilding_ = false;
};

} // namespace velmora::x11
