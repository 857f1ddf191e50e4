#pragma once

#include "platform/desktop/panel/StripSurface.h"
#include "platform/desktop/panel/StripWindow.h"
#include "platform/x11/panels/X11Panel.h"

#include <QPointer>

namespace velmora::x11 {

// The notch panel: a StripWindow, which draws the strip until a host puts the control panel's views
// inside it; the content never resizes the panel.
class X11StripPanel : public X11Panel, public desktop::StripSurface {
public:
    X11StripPanel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level);
    ~X11StripPanel() override;

    desktop::StripWindow* stripWindow() override { return window_; }

    // Painted content belongs to the strip and the views here; these keep the panel usable if asked.
    TintLayer* installGlass(bool solid, bool rounded, double density) override;
    void setContentView(CustomView* view) override;
    void setNeedsDisplay() override;
    PushButton* addCentredButton(const QString& title, std::function<void()> action) override;

protected:
    void applyGeometry(const QRect& geometry) override;
    void showNative() override;
    void hideNative() override;
    void applyInputTransparency(bool transparent) override;

private:
    Qt::WindowFlags flags(bool transparent) const;
    // Gives the views' window exactly our native size, in device pixels.
    void sizeContent(QSize size);
    QPointer<desktop::StripWindow> window_;
};

} // namespace velmora::x11
