#pragma once

#include "platform/desktop/panel/QuickPanelSurface.h"
#include "platform/x11/panels/X11Panel.h"

#include <QPointer>

#include <QQuickWindow>

namespace velmora::x11 {

// A panel whose content is a Qt Quick scene (software scene graph): the notch panel. Hosts put
// their root item into quickWindow()->contentItem(); the content never resizes the panel.
class X11QuickPanel : public X11Panel, public desktop::QuickPanelSurface {
public:
    X11QuickPanel(X11Stacking& stacking, PanelKind kind, const Rect& frame, int level);
    ~X11QuickPanel() override;

    QQuickWindow* quickWindow() override { return window_; }

    // Painted content belongs to the Qt Quick scene here; these keep the panel usable if asked.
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
    QPointer<QQuickWindow> window_;
};

} // namespace velmora::x11
