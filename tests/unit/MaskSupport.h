#pragma once

#include "Fixture.h"

namespace velmora::test {

// A launched controller (panel collapsed) with helpers to make masks and reach their simulated windows.
class MaskTest : public ControllerTest {
protected:
    void SetUp() override {
        onboarded();
        launch();
    }

    static sim::SimPanel& win(const OverlayPanel& panel) { return static_cast<sim::SimPanel&>(panel.window()); }

    // A new free mask over `rect`, the last of the list.
    MaskPanel& add(const Rect& rect) {
        controller->addMask(rect);
        checkListsMatchScreen();
        return *controller->masks.back();
    }

    void setEditing(bool on) {
        model().setEditing(on);
        controller->applyEditing(on);
    }

    std::vector<QUuid> ids() const {
        std::vector<QUuid> out;
        for (const auto& p : controller->masks)
            out.push_back(p->id);
        return out;
    }
};

// An anchor to stand for a window of another application.
inline WindowAnchor anchorTo(std::uint32_t windowID, const QString& app = QStringLiteral("Notes")) {
    WindowAnchor a;
    a.windowID = windowID;
    a.pid = 500 + static_cast<std::int32_t>(windowID);
    a.appName = app;
    a.dx = 10;
    a.dy = 20;
    a.title = QStringLiteral("Budget");
    return a;
}

} // namespace velmora::test
