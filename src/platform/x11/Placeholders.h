#pragma once

// Stand-ins for the services other parts of the X11 backend provide (the window list and
// accessibility, the password check, the control panel). Each one is
// honest about what it cannot do, so the program tells the user rather than failing silently.

#include "platform/Accessibility.h"
#include "platform/Authenticator.h"
#include "platform/Panel.h"
#include "platform/WindowServer.h"

#include <optional>

namespace velmora::x11 {

// Knows no other windows: masks are not tied to any.
class PlaceholderWindowServer : public WindowServer {
public:
    std::optional<std::vector<WindowEntry>> onScreenWindows() const override { return std::vector<WindowEntry>{}; }
    bool windowExists(std::uint32_t) const override { return false; }
};

// X11 needs no consent; without the window mirror there is nothing to look up.
class PlaceholderAccessibility : public Accessibility {
public:
    bool isTrusted() const override { return true; }
    void promptForTrust() override {}
    std::optional<std::vector<AXElement>> windows(std::int32_t, double) override { return std::nullopt; }
    std::optional<Point> position(AXElement) override { return std::nullopt; }
    std::optional<Size> size(AXElement) override { return std::nullopt; }
    std::optional<QString> title(AXElement) override { return std::nullopt; }
};

// Cannot ask for a password: revealing with authentication on says it is unavailable.
class PlaceholderAuthenticator : public Authenticator {
public:
    bool canEvaluate() override { return false; }
    void evaluate(const QString&, std::function<void(bool)> reply) override {
        if (reply)
            reply(false);
    }
};

// The control panel's place: the notch panel shows plain black.
class PlaceholderNotchContent : public NotchContentHost {
public:
    void host(Panel& panel, Model& model) override;
    double measureExpandedHeight(Model&, double, double) override { return 120; }
};

} // namespace velmora::x11
