// Millisecond stopwatch on the monotonic clock, with an accurate short delay for guard times.
#pragma once

#include <chrono>
#include <cstdint>

class PerformanceTimer {
  public:
    void Start() { start_ = Clock::now(); }
    void Sample() { now_ = Clock::now(); }
    // Milliseconds since Start (takes a new sample).
    std::uint64_t Elapsed();
    // Waits ms milliseconds: sleeps for the bulk and spins for the last stretch, so the
    // delay is as exact as a busy wait without burning a core for long guard times.
    void Delay(std::uint32_t ms);

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point start_ = Clock::now();
    Clock::time_point now_ = start_;
};
