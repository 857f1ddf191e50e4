#pragma once

#include "platform/Clock.h"

namespace velmora::x11 {

// The wall clock, repeating timers on Qt's event loop, and posting work to the main thread.
class X11Clock : public Clock, public Timers {
public:
    Date now() const override;
    std::unique_ptr<Timer> scheduleRepeating(double interval, double tolerance, std::function<void()> fire) override;
    void postToMain(std::function<void()> work) override;
};

} // namespace velmora::x11
