#pragma once

#include "platform/Clock.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::sim {

// A virtual clock with timers and a main queue. Nothing sleeps: the test advances time and the
// timers fire in order of their due times, each with its own interval; posted work runs between
// firings, as on a real event loop.
class SimClock : public Clock, public Timers {
public:
    SimClock();
    ~SimClock() override;

    Date now() const override { return now_; }
    std::unique_ptr<Timer> scheduleRepeating(double interval, double tolerance, std::function<void()> fire) override;
    void postToMain(std::function<void()> work) override;

    // Move time forward by `seconds`, firing every timer that falls due and running posted work.
    void advance(double seconds);
    // Run the work posted so far (and work that work posts).
    void runMainQueue();
    // Timers that have not been invalidated.
    int activeTimers() const;
    // Intervals of the active timers, in creation order.
    std::vector<double> activeIntervals() const;

private:
    struct Entry;
    class SimTimer;
    friend class SimTimer;

    Date now_ = 1'000'000.0;
    std::vector<std::shared_ptr<Entry>> timers_;
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
};

} // namespace velmora::sim
