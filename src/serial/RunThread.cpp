// Worker thread body.
#include "serial/RunThread.h"

// thread_ is declared last, so the body starts only after the target, flags, mutex and condition
// variable are built.
CRunThread::CRunThread(CThreadInterface* target) : target_(target), thread_([this] { Body(); }) {}

CRunThread::~CRunThread() {
    RequestStop();
    Quit();
    if (thread_.joinable())
        thread_.join();
}

void CRunThread::SetTarget(CThreadInterface* target) {
    target_ = target;
}

void CRunThread::StartRun() {
    {
        std::lock_guard lock(mutex_);
        runEvent_ = true;
    }
    wake_.notify_one();
}

void CRunThread::Quit() {
    {
        std::lock_guard lock(mutex_);
        quitEvent_ = true;
    }
    wake_.notify_one();
}

void CRunThread::Body() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return runEvent_ || quitEvent_; });
            // A quit waits for a run already requested: StartRun followed by Quit still calls Run
            // once before the thread ends.
            if (quitEvent_ && !runEvent_)
                return;
            runEvent_ = false;
        }
        busy_ = 1;
        // Cleared before each Run, so a stop requested while no run is active does not reach the
        // next one.
        stopRequested_ = 0;
        if (CThreadInterface* target = target_.load())
            target->Run();
        busy_ = 0;
    }
}
