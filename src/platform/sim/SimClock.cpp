/*
 * Runs virtual time for timers and posted work. Each scheduled timer is one Entry shared by the
 * clock and the handle given to the caller; the handle ends the timer by clearing a flag, and
 * advance() later drops the entry. advance() alternates between firing the earliest due timer and
 * draining the queue. The mutex guards just the queue, so posting may come from another thread,
 * while the time and the timer list have no lock.
 */
#include "platform/sim/SimClock.h"

#include <algorithm>

namespace velmora::sim {

struct SimClock::Entry {
    double interval = 0;
    Date due = 0;
    std::function<void()> fire;
    bool valid = true;
};

class SimClock::SimTimer : public Timer {
public:
    explicit SimTimer(std::shared_ptr<Entry> e) : entry_(std::move(e)) {}
    // Dropping the handle stops the timer, so the caller must keep it for as long as the timer
    // should fire.
    ~SimTimer() override { invalidate(); }
    void invalidate() override { entry_->valid = false; }
    double interval() const override { return entry_->interval; }

private:
    std::shared_ptr<Entry> entry_;
};

SimClock::SimClock() = default;
SimClock::~SimClock() = default;

std::unique_ptr<Timer> SimClock::scheduleRepeating(double interval, double, std::function<void()> fire) {
    auto entry = std::make_shared<Entry>();
    entry->interval = interval;
    entry->due = now_ + interval;
    entry->fire = std::move(fire);
    timers_.push_back(entry);
    return std::make_unique<SimTimer>(entry);
}

void SimClock::postToMain(std::function<void()> work) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(work));
}

void SimClock::runMainQueue() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty())
                return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with the lock released, since work may post more and would otherwise block on the
        // same mutex.
        work();
    }
}

void SimClock::advance(double seconds) {
    const Date end = now_ + seconds;
    runMainQueue();
    for (;;) {
        std::erase_if(timers_, [](const auto& e) { return !e->valid; });
        std::shared_ptr<Entry> next;
        for (const auto& e : timers_) {
            // The strict comparison lets the earlier created timer win a tie.
            if (e->due <= end && (!next || e->due < next->due))
                next = e;
        }
        if (!next)
            break;
        now_ = std::max(now_, next->due);
        // Steps from the due time, so firings don't drift: interval 0.5 and advance(1) fire at
        // +0.5 and +1.0. The interval must be positive, or the loop never ends.
        next->due += next->interval;
        auto fire = next->fire; // the callback may invalidate its own timer
        fire();
        runMainQueue();
    }
    now_ = end;
}

int SimClock::activeTimers() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](const auto& e) { return e->valid; }));
}

std::vector<double> SimClock::activeIntervals() const {
    std::vector<double> out;
    for (const auto& e : timers_)
        if (e->valid)
            out.push_back(e->interval);
    return out;
}

} // namespace velmora::sim
