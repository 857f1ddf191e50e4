#pragma once

#include "app/Controller.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>
#include <memory>

namespace velmora::test {

// A controller on the simulated platform. After every test it checks that the controller's lists
// match what is on screen: every listed mask is open and no closed mask is still listed.
class ControllerTest : public ::testing::Test {
protected:
    sim::SimPlatform sim;
    std::unique_ptr<Controller> controller;

    // Mark the first launch as done, so the panel starts collapsed.
    void onboarded() { sim.defaults.stored.insert(SettingsKey::onboarded, true); }

    Controller& make() {
        controller = std::make_unique<Controller>(sim.platform());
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

} // namespace velmora::test
