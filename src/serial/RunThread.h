// A reusable worker thread: sleeps until told to run, calls its target's Run, sleeps again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "serial/ThreadInterface.h"

class CRunThread {
  public:
    explicit CRunThread(CThreadInterface* target);
    // Asks a running Run to stop, ends the thread and joins it.
    ~CRunThread();
    CRunThread(const CRunThread&) = delete;
    CRunThread& operator=(const CRunThread&) = delete;

    void SetTarget(CThreadInterface* target);
    void StartRun();  // one call of target->Run()
    void RequestStop() { stopRequested_ = 1; }
    void Quit();  // ends the thread after the current run

    bool StopRequested() const { return stopRequested_.load() != 0; }
    bool Busy() const { return busy_.load() != 0; }

  private:
    void Body();

    std::atomic<CThreadInterface*> target_;
    std::atomic<int> stopRequested_{0};
    std::atomic<int> busy_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool runEvent_ = false;  // auto-reset: consumed by the run it starts
    bool quitEvent_ = false;
    std::thread thread_;
};
