#pragma once

#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Authenticator.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/HotKeyService.h"
#include "platform/KeyMonitor.h"
#include "platform/LoginItem.h"
#include "platform/Panel.h"
#include "platform/Pointer.h"
#include "platform/Screens.h"
#include "platform/Session.h"
#include "platform/WindowServer.h"

namespace velmora {

// Every platform service the logic uses, handed to the controller when it is made.
// The services outlive the controller.
struct Platform {
    Application& application;
    Clock& clock;
    Timers& timers;
    Screens& screens;
    Pointer& pointer;
    Panels& panels;
    NotchContentHost& notchContent;
    KeyMonitor& keyMonitor;
    HotKeyService& hotKeys;
    WindowServer& windowServer;
    Accessibility& accessibility;
    Authenticator& authenticator;
    LoginItem& loginItem;
    DefaultsStore& defaults;
    SessionTraits session;
};

} // namespace velmora
