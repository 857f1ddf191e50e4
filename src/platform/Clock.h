#pragma once

#include <functional>
#include <limits>
#include <memory>

namespace velmora {

// Wall-clock instants in seconds; durations are seconds as doubles.
using Date = double;
inline constexpr Date kDistantPast = -std::numeric_limits<double>::infinity();

// The wall clock.
class Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock() = default;

    // The current instant.
    virtual Date now() const = 0;
};

// A repeating timer on the main event loop; it stops when invalidated or destroyed.
class Timer {
public:
    Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    virtual ~Timer() = default;

    // Stop firing; the callback is never called again.
    virtual void invalidate() = 0;
    // The interval between firings.
    virtual double interval() const = 0;
};

// Repeating timers and deferred work on the main thread.
class Timers {
public:
    Timers() = default;
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;
    virtual ~Timers() = default;

    // A timer that calls `fire` every `interval` seconds on the main thread, also while menus or
    // drags run the event loop; `tolerance` lets the system coalesce firings (0 = precise).
    virtual std::unique_ptr<Timer> scheduleRepeating(double interval, double tolerance,
                                                     std::function<void()> fire) = 0;
    // Run `work` on the main thread at a later turn of the event loop. Safe to call from any thread.
    virtual void postToMain(std::function<void()> work) = 0;
};

} // namespace velmora
