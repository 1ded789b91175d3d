// The monotonic clock on which the simulated modem stamps arrivals, deadlines and events.
#pragma once

#include <chrono>

using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;
using SimDuration = SimClock::duration;

inline long long ToMs(SimDuration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}
