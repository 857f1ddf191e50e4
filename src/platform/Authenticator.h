#pragma once

#include <QString>
#include <functional>

namespace velmora {

// Proof that the person at the machine owns the session.
class Authenticator {
public:
    Authenticator() = default;
    Authenticator(const Authenticator&) = delete;
    Authenticator& operator=(const Authenticator&) = delete;
    virtual ~Authenticator() = default;

    // Whether the owner can be asked at all on this machine.
    virtual bool canEvaluate() = 0;
    // Ask the owner, explaining why with `reason`; `reply` gets success (false on failure or
    // cancel) later, on a thread of the authenticator's choosing.
    virtual void evaluate(const QString& reason, std::function<void(bool success)> reply) = 0;
};

} // namespace velmora
