// Stopwatch.
#include "serial/PerformanceTimer.h"

#include <thread>

// Whole milliseconds, truncated: 1.9 ms reads as 1.
std::uint64_t PerformanceTimer::Elapsed() {
    Sample();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_).count());
}

void PerformanceTimer::Delay(std::uint32_t ms) {
    Start();
    const auto end = start_ + std::chrono::milliseconds(ms);
    // Example: Delay(10) sleeps about 8 ms and spins the last 2; Delay(1) finds spinFrom already
    // past and only spins.
    const auto spinFrom = end - std::chrono::milliseconds(2);
    if (Clock::now() < spinFrom)
        std::this_thread::sleep_until(spinFrom);
    while (Clock::now() < end) {
    }
    Sample();
}
