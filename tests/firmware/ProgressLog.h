// Records what the flash programmer hands its progress callback.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "firmware/FlashProgram.h"

struct SProgressCall {
    std::string text;
    int step;
    int range;
    int show;
};

class CProgressLog {
  public:
    FlashProgram::ProgressCallback Callback() {
        return [this](const std::string& text, int step, int range, int show) {
            std::lock_guard lock(mutex_);
            calls_.push_back({text, step, range, show});
        };
    }
    // Texts given with show == 0, in order.
    std::vector<std::string> Logs() const {
        std::vector<std::string> out;
        std::lock_guard lock(mutex_);
        for (const auto& c : calls_)
            if (!c.show && !c.text.empty())
                out.push_back(c.text);
        return out;
    }
    // Texts given with show != 0 (empty ones included), in order.
    std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        std::lock_guard lock(mutex_);
        for (const auto& c : calls_)
            if (c.show)
                out.push_back(c.text);
        return out;
    }
    // The range set with a status text.
    int RangeOf(const std::string& status) const {
        std::lock_guard lock(mutex_);
        for (const auto& c : calls_)
            if (c.show && c.text == status)
                return c.range;
        return -1;
    }
    // Steps after the last call that set this status.
    int StepsAfter(const std::string& status) const {
        std::lock_guard lock(mutex_);
        int steps = -1;
        for (const auto& c : calls_) {
            if (c.show && c.text == status)
                steps = 0;
            else if (steps >= 0 && c.step)
                ++steps;
        }
        return steps;
    }
    std::string AllLogs() const {
        std::string out;
        for (const auto& t : Logs())
            out += t;
        return out;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<SProgressCall> calls_;
};
