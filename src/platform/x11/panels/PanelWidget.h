#pragma once

#include "platform/View.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace velmora::x11 {

class GlassSource;
class GlassSurface;
class KWinBlur;

// The content of a painted panel: the glass or solid look, an optional frozen picture of the screen
// beneath, the logic's custom view on top, and a push button kept centred. It hands pointer and key
// events to the view in the view's own coordinates (origin bottom-left, y up).
class PanelWidget : public QWidget {
    Q_OBJECT

public:
    // A see-through window (32-bit visual) where the display composites every window, as a Wayland
    // session always does: unpainted parts, such as rounded corners, show what lies beneath.
    // `alpha`: a 32-bit window on a display that may stop compositing (X11 under KWin): glass in it
    // can let the compositor blur behind it, and is opaque, cut to shape, whenever it does not.
    explicit PanelWidget(bool translucent = false, bool alpha = false);
    ~PanelWidget() override;

    void setView(CustomView* view);
    CustomView* view() const { return view_; }
    // The look under the view; none draws nothing but the backdrop.
    struct Glass {
        bool solid = false;
        bool rounded = false;
        double tintAlpha = 0;
        // Over the whole screen: a heavier blur, refreshed less often.
        bool cover = false;
    };
    // Glass that is not solid shows what `source` reads beneath it, blurred; without a source it
    // stays opaque and dark. With `blur`, in a window with an alpha channel, it is the compositor's
    // blur behind a see-through tint while that blur is known active, and our own frost otherwise.
    void setGlass(std::optional<Glass> glass, GlassSource* source = nullptr, KWinBlur* blur = nullptr);
    // Whether the compositor blurs the glass now (we read and frost nothing).
    bool compositorBlurs() const { return blurring_; }
    // Recolours the tint and repaints at once.
    void setTintAlpha(double alpha);
    // The window is about to be mapped: the glass reads what lies beneath first, so its very first
    // frame is already frosted.
    void prepareToShow();
    GlassSurface* glassSurface() const { return surface_.get(); }
    // Where the window was placed on the root, in device pixels: the glass reads beneath exactly that.
    void setDeviceGeometry(const QRect& geometry);
    // The window rides inside window `parent` at `rect` in its coordinates (0: on the root, where
    // `rect` is the device geometry): the glass reads what lies beneath there.
    void setInside(std::uint32_t parent, const QRect& rect);
    // A picture of what was on screen beneath the panel, painted first (selection overlays:
    // without a compositor a window cannot be see-through).
    void setBackdrop(QImage backdrop);
    // A 220 x 36 button, centred now and after every resize.
    QPushButton* addCentredButton(const QString& title, std::function<void()> action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    MouseEvent toViewEvent(const QMouseEvent* event);
    // Qt's units of this window per point: 1 unless the window is on a screen scaled differently
    // from the primary (points follow the primary's scale).
    double unitsPerPoint() const;
    void updateShape();
    void centreButtons();
    bool seeThrough() const { return translucent_ || blurring_; }
    void makeSurface();
    void blurChanged(bool active);
    void useCompositorBlur();
    void useOwnFrost();
    void setBlurRegion(bool on);
    void setBackgroundPixel();

    CustomView* view_ = nullptr;
    std::optional<Glass> glass_;
    std::unique_ptr<GlassSurface> surface_;
    QImage backdrop_;
    QRect deviceGeometry_;
    std::uint32_t inside_ = 0;
    QRect insideRect_;
    // Where the server saw the pointer for its recent button and motion events, oldest first, in
    // device pixels (inside the window, and on the root). Qt rounds the positions it reports to
    // its own units; at 150 % that is up to a device pixel off.
    struct DevicePointer {
        QPointF local;
        QPointF root;
    };
    std::deque<DevicePointer> pointerSeen_;
    std::vector<QPushButton*> buttons_;
    bool leftDown_ = false;
    bool translucent_ = false;
    bool alpha_ = false;
    GlassSource* source_ = nullptr;
    // Panels may outlive the platform by a deferred delete at shutdown.
    QPointer<KWinBlur> blur_;
    bool blurring_ = false;
};

} // namespace velmora::x11
