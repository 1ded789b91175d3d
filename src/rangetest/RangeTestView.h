// What the range test tells the window that shows it. Every call may come from the worker
// thread: the window hands them to its own thread (queued signals) before touching widgets.
#pragma once

#include <string>

#include "common/Output.h"

inline constexpr Colour kRangeRed = RgbColour(255, 0, 0);
inline constexpr Colour kRangeBlack = RgbColour(0, 0, 0);

class CRangeTestView {
  public:
    virtual ~CRangeTestView() = default;
    virtual void AppendOutput(const std::string& text, Colour colour) = 0;
    virtual void ClearOutput() = 0;
    virtual void ShowReceivePage() = 0;
    // A message box with its caption; the run does not wait for it to be closed.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    // A notice shown while the run prepares; an empty text hides it.
    virtual void ShowNotice(const std::string& text) = 0;
    // The run ended: controls back, "&Start", tabs unlocked.
    virtual void RunEnded() = 0;
};
