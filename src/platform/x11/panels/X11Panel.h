#pragma once

#include "platform/Panel.h"

#include <QRect>
#include <cstdint>

class QWindow;
class QVariantAnimation;

namespace velmora::x11 {

class X11Stacking;

// What every panel of ours shares, whatever draws its content: an override-redirect top-level
// window (no frame, no taskbar entry, never moved by the window manager) at an exact frame, kept
// in level order above all other windows, named for its kind.
class X11Panel : public Panel {
public:
    X11Panel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level);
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

    // The title the window carries for compositor rules and tests.
    static QString titleFor(PanelKind kind);
    // The native window, for tests and for hosts of content.
    QWindow* nativeWindow() const { return window_; }

protected:
    // Called by the subclass once its window exists (not yet shown).
    void adopt(QWindow* window);
    // The subclass moves its window; geometry in Qt's global logical pixels.
    virtual void applyGeometry(const QRect& geometry) = 0;
    virtual void showNative() = 0;
    virtual void hideNative() = 0;
    // Whether pointer input passes through the window.
    virtual void applyInputTransparency(bool transparent) = 0;
    // Called before the window is mapped by orderFrontRegardless.
    virtual void aboutToShow() {}
    QRect targetGeometry() const;

private:
    void stopAnimation();
    void giveFocusBack();

    X11Stacking& stacking_;
    PanelKind kind_;
    Rect frame_;
    int level_;
    bool closed_ = false;
    bool ignoresMouse_ = false;
    QWindow* window_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    // The window that had the keyboard before this panel took it, to hand it back when we hide.
    std::uint32_t previousFocus_ = 0;
};

} // namespace velmora::x11
