#pragma once

// Stand-ins for the services other parts of the X11 backend provide (global hot keys, the window
// list and accessibility, the control panel, the full key table). Each one is
// honest about what it cannot do, so the program tells the user rather than failing silently.

#include "platform/Accessibility.h"
#include "platform/HotKeyService.h"
#include "platform/KeyMonitor.h"
#include "platform/Panel.h"
#include "platform/WindowServer.h"

#include <QObject>
#include <map>
#include <optional>

namespace velmora::x11 {

// Refuses every combination, so the status line says the shortcuts are unavailable.
class PlaceholderHotKeys : public HotKeyService {
public:
    std::optional<Ref> installHandler(Handler, void*) override { return 1; }
    void removeHandler(Ref) override {}
    std::optional<Ref> registerHotKey(std::uint32_t, std::uint32_t, HotKeyID) override { return std::nullopt; }
    void unregisterHotKey(Ref) override {}
};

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

// The control panel's place: the notch panel shows plain black.
class PlaceholderNotchContent : public NotchContentHost {
public:
    void host(Panel& panel, Model& model) override;
    double measureExpandedHeight(Model&, double, double) override { return 120; }
};

// Key presses in our own windows, with the few key codes known so far.
class PlaceholderKeyMonitor : public QObject, public KeyMonitor {
public:
    PlaceholderKeyMonitor();
    Token addMonitor(std::function<void(const KeyEvent&)> handler) override;
    void removeMonitor(Token token) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<Token, std::function<void(const KeyEvent&)>> handlers_;
    Token next_ = 1;
};

// The virtual key code of an X keycode; so far only Escape.
std::optional<std::uint16_t> virtualKeyCodeForXKeycode(std::uint32_t xKeycode);

} // namespace velmora::x11
