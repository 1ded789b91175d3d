// The stopwatch measures at least the time that passed.
#include "serial/PerformanceTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Delay(15) is checked against steady_clock, and Elapsed after a 5 ms sleep must read at least 5,
// so both work in milliseconds.
TEST(PerformanceTimer, DelayLastsAtLeastItsTime) {
    PerformanceTimer timer;
    auto start = std::chrono::steady_clock::now();
    timer.Delay(15);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
    timer.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(timer.Elapsed(), 5u);
}
