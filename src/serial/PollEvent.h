// A manual-reset event that a poll() can wait on next to a device: set from any thread,
// it wakes every waiter at once and stays set until reset.
#pragma once

class CPollEvent {
  public:
    CPollEvent();
    ~CPollEvent();
    CPollEvent(const CPollEvent&) = delete;
    CPollEvent& operator=(const CPollEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until set or the time-out (-1 waits for ever); true when set.
    bool Wait(int timeoutMs) const;
    int Fd() const { return fd_; }

  private:
    int fd_;
};
