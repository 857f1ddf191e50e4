#pragma once

#include "app/Controller.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace velmora::test {

// A controller on the simulated platform. After every test it checks that the controller's lists
// match what is on screen: every listed mask is open and no closed mask is still listed.
class ControllerTest : public ::testing::Test {
protected:
    sim::SimPlatform sim;
    std::unique_ptr<Controller> controller;
    // Whether the hover tick stops while nothing can change (as in the program) or runs throughout.
    bool hoverTickStops = true;

    // Mark the first launch as done, so the panel starts collapsed.
    void onboarded() { sim.defaults.stored.insert(SettingsKey::onboarded, true); }

    Controller& make() {
        controller = std::make_unique<Controller>(sim.platform());
        controller->hoverTickStopsWhenIdle = hoverTickStops;
        return *controller;
    }
    Controller& launch() {
        make();
        controller->applicationDidFinishLaunching();
        return *controller;
    }
    Model& model() { return controller->model; }

    void TearDown() override {
        if (controller)
            checkListsMatchScreen();
    }

    void checkListsMatchScreen() {
        for (const auto& panel : controller->masks)
            EXPECT_FALSE(panel->isClosed()) << "a closed mask is still listed";
        size_t openMasks = sim.panels.open(PanelKind::mask).size();
        EXPECT_EQ(openMasks, controller->masks.size()) << "an open mask panel is not listed";
    }
};

// A test run twice: with the hover tick stopping whenever it can change nothing, as the program runs
// it, and with the tick running throughout. Both must show the same behaviour.
class TickModes : public ControllerTest, public ::testing::WithParamInterface<bool> {
protected:
    TickModes() { hoverTickStops = GetParam(); }
};

inline std::string tickModeName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "TickStops" : "TickAlwaysOn";
}

} // namespace velmora::test
