#pragma once

#include "platform/View.h"

#include <functional>

namespace velmora {

// Sees every key press that reaches our own windows before any window does.
class KeyMonitor {
public:
    KeyMonitor() = default;
    KeyMonitor(const KeyMonitor&) = delete;
    KeyMonitor& operator=(const KeyMonitor&) = delete;
    virtual ~KeyMonitor() = default;

    using Token = int;
    // Start calling `handler` for every key press; the press then goes no further. Returns a token.
    virtual Token addMonitor(std::function<void(const KeyEvent&)> handler) = 0;
    // Stop the monitor of `token`.
    virtual void removeMonitor(Token token) = 0;
};

} // namespace velmora
