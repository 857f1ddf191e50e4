#pragma once

#include "platform/Accessibility.h"

namespace velmora::x11 {

class X11WindowMirror;

// Other applications' windows and titles, read from the window mirror. X11 asks no consent for
// this: trust is always granted and there is nothing to prompt for. An element is a client window.
class X11Accessibility : public Accessibility {
public:
    explicit X11Accessibility(const X11WindowMirror& mirror) : mirror_(mirror) {}

    bool isTrusted() const override { return true; }
    void promptForTrust() override {}
    std::optional<std::vector<AXElement>> windows(std::int32_t pid, double timeoutSeconds) override;
    std::optional<Point> position(AXElement window) override;
    std::optional<Size> size(AXElement window) override;
    std::optional<QString> title(AXElement window) override;

private:
    const X11WindowMirror& mirror_;
};

} // namespace velmora::x11
