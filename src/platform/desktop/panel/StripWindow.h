#pragma once

#include "platform/desktop/panel/StripPainter.h"

#include <QPointer>
#include <QRasterWindow>

namespace velmora {
class Model;
}

namespace velmora::desktop {

// The notch panel's window: a plain raster window that draws the closed strip itself, so the strip
// is on screen before the control panel's views (Qt Quick, loaded later) exist. The views then come
// in a window of their own inside this one, filling it: the panel keeps one native window, its name
// and its place in the stacking order throughout.
class StripWindow : public QRasterWindow {
    Q_OBJECT
public:
    StripWindow();

    // Draw the strip for `model`, shaped with its rounded bottom, until the views take over; a click
    // on it opens the panel as the strip does.
    void showStrip(Model& model);
    // Draw nothing from the model any more: it is about to go.
    void stopStrip();
    // The views' window, put inside this one and kept at its size; it draws the panel and its shape
    // from now on.
    void setContent(QWindow* content);
    QWindow* content() const { return content_.data(); }
    // Leave the content's size to the platform, which sizes it in device pixels: Qt's own units,
    // rounded at fractional scales, could leave a line of this window bare along its edges.
    void setContentSizedNatively(bool native) { contentSizedNatively_ = native; }

signals:
    // A frame of the strip has been drawn and handed to the server.
    void stripPainted();
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void shape();

    Model* model_ = nullptr;
    StripPainter painter_;
    QPointer<QWindow> content_;
    bool contentSizedNatively_ = false;
};

} // namespace velmora::desktop
