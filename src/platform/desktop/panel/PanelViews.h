#pragma once

class QWindow;

namespace velmora {
class Model;
}

namespace velmora::desktop {

// The control panel's views (QML on Qt Quick). They live in a module of their own, loaded after the
// strip's first frame (PanelModule), so that starting the program does not load Qt Quick.
class PanelViews {
public:
    PanelViews() = default;
    PanelViews(const PanelViews&) = delete;
    PanelViews& operator=(const PanelViews&) = delete;
    virtual ~PanelViews() = default;

    // Show the views bound to `model` in a window of their own inside `top`, filling it, replacing
    // those shown before. Null when the views could not be loaded.
    virtual QWindow* showIn(QWindow& top, Model& model) = 0;
    // The height the open content needs at `width` when offered `availableHeight`.
    virtual double measureExpandedHeight(Model& model, double width, double availableHeight) = 0;
    // Drop every view bound to `model`, before the model goes.
    virtual void release(Model& model) = 0;
};

// The module's one entry point: a new PanelViews the caller owns.
using MakePanelViews = PanelViews* (*)();
inline constexpr char kMakePanelViews[] = "velmora_make_panel_views";

} // namespace velmora::desktop
