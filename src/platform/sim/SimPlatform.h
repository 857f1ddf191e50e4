/*
 * Owns one simulated service of each sort and hands them to the program together as a Platform,
 * while tests drive the same objects through the fields.
 */
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimInput.h"
#include "platform/sim/SimPanels.h"
#include "platform/sim/SimServices.h"
#include "platform/sim/SimWindows.h"

namespace velmora::sim {

// The whole simulated platform: one primary 1440 x 900 screen with a 24-point menu bar unless the
// test sets others.
struct SimPlatform {
    SimApplication application;
    SimClock clock;
    SimScreens screens;
    SimPointer pointer;
    SimPanels panels;
    // Holds a reference to the panels of this very struct, which is why copying is deleted: a copy
    // would type into the original's panels.
    SimKeyMonitor keyMonitor{panels};
    SimHotKeyService hotKeys;
    SimWindowServer windowServer;
    SimAccessibility accessibility;
    SimAuthenticator authenticator;
    SimLoginItem loginItem;
    SimDefaults defaults;
    SessionTraits session;

    SimPlatform() { screens.list = {SimScreens::plain({0, 0, 1440, 900})}; }
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    Platform platform() {
        // The clock and the panels appear twice because each implements two interfaces.
        return {application,   clock,         clock,      screens,  pointer,
                panels,        panels,        keyMonitor, hotKeys,  windowServer,
                accessibility, authenticator, loginItem,  defaults, session};
    }
};

} // namespace velmora::sim
