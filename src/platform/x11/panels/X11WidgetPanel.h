#pragma once

#include "platform/x11/panels/PanelWidget.h"
#include "platform/x11/panels/X11Panel.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace velmora::x11 {

class GlassSource;
class KWinBlur;

// A panel painted with QPainter: masks, selection overlays and covers.
class X11WidgetPanel : public X11Panel {
public:
    X11WidgetPanel(X11Stacking& stacking, GlassSource& glass, PanelKind kind, const Rect& frame, int level,
                   X11Ties* ties = nullptr, bool translucent = false, KWinBlur* blur = nullptr);
    ~X11WidgetPanel() override;

    TintLayer* installGlass(bool solid, bool rounded, double density) override;
    void setContentView(CustomView* view) override;
    void setNeedsDisplay() override;
    PushButton* addCentredButton(const QString& title, std::function<void()> action) override;

    PanelWidget* widget() const { return widget_; }

protected:
    void applyGeometry(const QRect& geometry) override;
    void showNative() override;
    void hideNative() override;
    void applyInputTransparency(bool transparent) override;
    void aboutToShow() override;
    bool rebuildNative() override;
    // Solid and glass masks alike: glass reads the other children of the window it rides in.
    bool canRide() const override { return look_.has_value(); }
    void placedIn(std::uint32_t parent, const QRect& rect) override;

private:
    void makeWidget();
    // See PanelWidget: on a display that composites every window.
    const bool translucent_;
    void dropWidget();
    class Tint;
    class Button;
    GlassSource& glass_;
    // The compositor's blur, for glass that can let the compositor frost it.
    KWinBlur* blur_;
    QPointer<PanelWidget> widget_;
    // What the widget shows, to give a rebuilt one the same.
    std::optional<PanelWidget::Glass> look_;
    CustomView* view_ = nullptr;
    std::unique_ptr<Tint> tint_;
    std::vector<std::unique_ptr<Button>> buttons_;
};

} // namespace velmora::x11
