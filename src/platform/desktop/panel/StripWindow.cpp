/*
 * Paints the closed strip from a Model until a content window is set, then leaves the drawing to
 * that child. Painting, masking and stripPainted all depend on the same state: a model and no
 * content. Model signals only schedule a repaint, while a click goes back to the model as
 * togglePanel. stopStrip must run before the model is destroyed, since model_ is a plain pointer.
 */
#include "platform/desktop/panel/StripWindow.h"

#include "model/Model.h"
#include "platform/desktop/panel/PanelShape.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTimer>

namespace velmora::desktop {

StripWindow::StripWindow() {
    // Transparent outside the strip's outline, where a compositor shows what lies beneath.
    QSurfaceFormat format = this->format();
    format.setAlphaBufferSize(8);
    setFormat(format);
}

void StripWindow::showStrip(Model& model) {
    // Drops the earlier connections first, so that repeated calls do not stack them up.
    stopStrip();
    model_ = &model;
    for (auto changed : {&Model::countChanged, &Model::pinnedChanged, &Model::shortcutsChanged})
        connect(model_, changed, this, [this] { update(); });
    shape();
    update();
}

void StripWindow::stopStrip() {
    if (model_)
        disconnect(model_, nullptr, this, nullptr);
    model_ = nullptr;
}

void StripWindow::setContent(QWindow* content) {
    content_ = content;
    if (!content_)
        return;
    // Parent first, so that the geometry is taken relative to this window.
    content_->setParent(this);
    content_->setGeometry(QRect(QPoint(0, 0), size()));
    content_->show();
    emit contentChanged();
}

void StripWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source replaces the old pixels with clear ones; blending transparent over them would change
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (model_ && !content_)
        painter_.paint(painter, QSizeF(size()), *model_);
    painter.end();
    // Told once the frame has gone out: the paint device flushes it when this returns.
    if (model_ && !content_)
        QTimer::singleShot(0, this, [this] { emit stripPainted(); });
}

void StripWindow::resizeEvent(QResizeEvent*) {
    if (content_) {
        if (!contentSizedNatively_)
            content_->resize(size());
    } else
        shape();
}

void StripWindow::shape() {
    if (model_ && !content_)
        setMask(roundedBottom(size(), StripPainter::kCornerRadius));
}

void StripWindow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void StripWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the window cancels the click.
    if (model_ && QRect(QPoint(0, 0), size()).contains(event->position().toPoint()))
        model_->togglePanel();
}

} // namespace velmora::desktop
