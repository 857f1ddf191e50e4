/*
 * Shows the strip first and swaps in the costlier views later. Hosting arms two triggers, the
 * strip's first painted frame and a change of the model's expanded state, and both lead to
 * showViews. Measuring the expanded height can load the views before either.
 */
#include "platform/desktop/panel/DeferredNotchHost.h"

#include "model/Model.h"
#include "platform/desktop/panel/StripSurface.h"
#include "platform/desktop/panel/StripWindow.h"

#include <QTimer>

namespace velmora::desktop {

DeferredNotchHost::DeferredNotchHost(Loader load) : load_(std::move(load)) {}

DeferredNotchHost::~DeferredNotchHost() {
    // The views' items go before the module's engine that runs their bindings.
    views_.reset();
}

void DeferredNotchHost::host(Panel& panel, Model& model) {
    auto* surface = dynamic_cast<StripSurface*>(&panel);
    if (!surface || !surface->stripWindow())
        return;
    if (model_)
        release(*model_);
    strip_ = surface->stripWindow();
    model_ = &model;
    // A window left from an earlier hosting would make showViews think its work was done.
    content_.clear();
    strip_->showStrip(model);
    // The views come right after the first frame, once the event loop has run; the open panel needs
    // them at once.
    QObject::connect(
        strip_, &StripWindow::stripPainted, strip_,
        [this] { QTimer::singleShot(0, strip_.data(), [this] { showViews(); }); }, Qt::SingleShotConnection);
    QObject::connect(&model, &Model::expandedChanged, strip_, [this] { showViews(); });
}

void DeferredNotchHost::showViews() {
    // Whichever trigger comes second finds the content set and stops here, as does a queued timer
    // that fires after release has cleared the model.
    if (!strip_ || !model_ || content_)
        return;
    PanelViews* v = views();
    if (!v)
        return;
    if (QWindow* window = v->showIn(*strip_, *model_)) {
        content_ = window;
        strip_->setContent(window);
    }
}

PanelViews* DeferredNotchHost::views() {
    if (!views_ && !loadFailed_) {
        views_ = load_();
        // A failed load is remembered, so the loader is not run again on each call.
        loadFailed_ = !views_;
    }
    return views_.get();
}

double DeferredNotchHost::measureExpandedHeight(Model& model, double width, double availableHeight) {
    PanelViews* v = views();
    return v ? v->measureExpandedHeight(model, width, availableHeight) : 0;
}

void DeferredNotchHost::release(Model& model) {
    if (model_ == &model) {
        if (strip_) {
            strip_->stopStrip();
            QObject::disconnect(&model, nullptr, strip_, nullptr);
            QObject::disconnect(strip_, &StripWindow::stripPainted, strip_, nullptr);
        }
        model_ = nullptr;
    }
    // Done even for a model that is not hosted, since measureExpandedHeight may have given it to
    // the views. Using views_ directly keeps a release from loading them.
    if (views_)
        views_->release(model);
}

} // namespace velmora::desktop
