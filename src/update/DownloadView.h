// What the update logic tells its window or console while it works. A download may call
// these from a worker thread: a window hands them on to its own thread.
#pragma once

#include <string>

class CDownloadView {
  public:
    virtual ~CDownloadView() = default;
    virtual void StatusChanged(const std::string&) {}
    virtual void ProgressShown(bool) {}
    // A new range 0 to maximum, position 0.
    virtual void ProgressRange(int) {}
    virtual void ProgressStepped() {}
};
