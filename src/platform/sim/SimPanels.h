#pragma once

#include "platform/Panel.h"
#include "platform/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::sim {

class SimPanels;

class SimTint : public TintLayer {
public:
    void setAlpha(double a) override { alpha_ = a; }
    double alpha() const override { return alpha_; }

private:
    double alpha_ = 0;
};

class SimButton : public PushButton {
public:
    SimButton(QString title, std::function<void()> action) : title_(std::move(title)), action_(std::move(action)) {}
    QString title() const override { return title_; }
    // A click on the button.
    void click() const {
        if (action_)
            action_();
    }

private:
    QString title_;
    std::function<void()> action_;
};

// One recorded drawing call.
struct CanvasCall {
    enum Kind { fillRect, fillRoundedRect, strokeRoundedRect, fillOval, strokeLine, drawText } kind;
    Rect rect;
    double radius = 0;
    Color color;
    double width = 0;
    Point from, to;
    QString text;
    double pointSize = 0;
    bool medium = false;
};

// A canvas that records every call, for checking what a view draws.
class RecordingCanvas : public Canvas {
public:
    std::vector<CanvasCall> calls;
    void fillRect(const Rect& r, Color c) override { calls.push_back({CanvasCall::fillRect, r, 0, c, 0, {}, {}, {}, 0, false}); }
    void fillRoundedRect(const Rect& r, double radius, Color c) override {
        calls.push_back({CanvasCall::fillRoundedRect, r, radius, c, 0, {}, {}, {}, 0, false});
    }
    void strokeRoundedRect(const Rect& r, double radius, Color c, double width) override {
        calls.push_back({CanvasCall::strokeRoundedRect, r, radius, c, width, {}, {}, {}, 0, false});
    }
    void fillOval(const Rect& r, Color c) override { calls.push_back({CanvasCall::fillOval, r, 0, c, 0, {}, {}, {}, 0, false}); }
    void strokeLine(Point a, Point b, Color c, double width) override {
        calls.push_back({CanvasCall::strokeLine, {}, 0, c, width, a, b, {}, 0, false});
    }
    void drawText(const QString& text, Point at, Color c, double size, bool medium) override {
        calls.push_back({CanvasCall::drawText, {}, 0, c, 0, at, {}, text, size, medium});
    }
};

// A panel of the simulated window system: records everything the logic asks of it.
class SimPanel : public Panel {
public:
    SimPanel(SimPanels& owner, PanelKind kind, const Rect& frame, int level);
    ~SimPanel() override;

    PanelKind kind() const override { return kind_; }
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override;
    void animateFrame(const Rect& frame, double duration) override;
    int level() const override { return level_; }
    void setLevel(int level) override;
    void orderFrontRegardless() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override { return visible_; }
    bool isClosed() const override { return closed_; }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouse_ = ignores; }
    bool ignoresMouseEvents() const override { return ignoresMouse_; }
    void makeKey() override;
    void tieTo(std::uint32_t windowNumber) override;
    std::uint32_t tiedWindow() const override { return tiedTo_; }
    TintLayer* installGlass(bool solid, bool rounded, double density) override;
    void setContentView(CustomView* view) override { view_ = view; }
    void setNeedsDisplay() override { ++displayCount; }
    PushButton* addCentredButton(const QString& title, std::function<void()> action) override;

    // What the logic installed.
    struct Glass {
        bool solid = false;
        bool rounded = false;
    };
    std::optional<Glass> glass;
    SimTint* tint() const { return tint_.get(); }
    CustomView* view() const { return view_; }
    const std::vector<std::unique_ptr<SimButton>>& buttons() const { return buttons_; }
    bool isKey() const;
    // Frames given with animation, and their durations.
    std::vector<std::pair<Rect, double>> animations;
    int displayCount = 0;
    int frameSets = 0;
    // Every change of the window the panel rides in, in order (0 = free).
    std::vector<std::uint32_t> ties;
    std::uint64_t order = 0; // stacking order within the level: higher is in front

    // Pointer and keys, as the window system would deliver them (screen coordinates).
    void mouseDown(Point screen);
    void mouseDragged(Point screen);
    void mouseUp(Point screen);
    void rightMouseDown(Point screen);
    bool keyDown(const KeyEvent& event);
    // Paint the content view into a recording canvas.
    std::vector<CanvasCall> draw() const;

private:
    MouseEvent event(Point screen) const;

    SimPanels& owner_;
    PanelKind kind_;
    Rect frame_;
    int level_;
    bool visible_ = false;
    bool closed_ = false;
    bool ignoresMouse_ = false;
    std::uint32_t tiedTo_ = 0;
    CustomView* view_ = nullptr;
    std::unique_ptr<SimTint> tint_;
    std::vector<std::unique_ptr<SimButton>> buttons_;
};

// The simulated window system's panels, their stacking, and the control panel's content.
class SimPanels : public Panels, public NotchContentHost {
public:
    static constexpr int kPopUpMenuLevel = 101;
    static constexpr int kFloatingLevel = 3;

    std::unique_ptr<Panel> makePanel(PanelKind kind, const Rect& frame, int level) override;
    int popUpMenuLevel() const override { return kPopUpMenuLevel; }
    int floatingLevel() const override { return kFloatingLevel; }
    bool reduceMotion() const override { return reduceMotionOn; }

    void host(Panel& panel, Model& model) override;
    double measureExpandedHeight(Model& model, double width, double availableHeight) override;
    void release(Model&) override { hosted = nullptr; }

    bool reduceMotionOn = false;
    // The height the control panel's content reports when measured.
    double contentHeight = 312.4;
    std::vector<double> measuredWidths;
    Panel* hosted = nullptr;

    // Every live panel, in creation order.
    const std::vector<SimPanel*>& all() const { return panels_; }
    // Live panels of one kind that are on screen, front-most first.
    std::vector<SimPanel*> visible(std::optional<PanelKind> kind = std::nullopt) const;
    // Live panels of one kind, shown or not, closed ones excluded.
    std::vector<SimPanel*> open(PanelKind kind) const;
    SimPanel* keyPanel() const { return key_; }
    // Called after every change of what is on screen, to check invariants at each step.
    std::function<void()> onChange;

private:
    friend class SimPanel;
    void changed() {
        if (onChange)
            onChange();
    }
    std::vector<SimPanel*> panels_;
    SimPanel* key_ = nullptr;
    std::uint64_t nextOrder_ = 1;
};

} // namespace velmora::sim
