#pragma once

// Stand-in for the password check until it is wired in. It is honest about what it cannot do,
// so revealing with authentication on says authentication is unavailable.

#include "platform/Authenticator.h"

namespace velmora::x11 {

class PlaceholderAuthenticator : public Authenticator {
public:
    bool canEvaluate() override { return false; }
    void evaluate(const QString&, std::function<void(bool)> reply) override {
        if (reply)
            reply(false);
    }
};

} // namespace velmora::x11
