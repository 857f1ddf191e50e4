#pragma once

#include "platform/Geometry.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// A handle on another application's window in the accessibility interface.
struct AXElement {
    std::uint64_t handle = 0;
    friend bool operator==(const AXElement&, const AXElement&) = default;
};

// Other applications' windows and titles, with the user's consent.
class Accessibility {
public:
    Accessibility() = default;
    Accessibility(const Accessibility&) = delete;
    Accessibility& operator=(const Accessibility&) = delete;
    virtual ~Accessibility() = default;

    // The user has allowed us to read other applications' windows; asked afresh at every use.
    virtual bool isTrusted() const = 0;
    // Show the system's consent prompt.
    virtual void promptForTrust() = 0;
    // The windows of application `pid`, each request bounded by `timeoutSeconds`; none on failure.
    virtual std::optional<std::vector<AXElement>> windows(std::int32_t pid, double timeoutSeconds) = 0;
    // Top-left corner of a window in the window server's top-left space; none on failure.
    virtual std::optional<Point> position(AXElement window) = 0;
    // Size of a window; none on failure.
    virtual std::optional<Size> size(AXElement window) = 0;
    // Title of a window; none on failure or when it has none.
    virtual std::optional<QString> title(AXElement window) = 0;
};

} // namespace velmora
