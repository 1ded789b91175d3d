// The worker thread and the port's receive-dispatch loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "serial/CommPort.h"
#include "serial/RunThread.h"
#include "support/PtyPair.h"
#include "support/ScriptedHost.h"

namespace {

using namespace std::chrono_literals;

// Collects what arrives each time the port reports received characters.
class CCollector : public CClassCallBack {
  public:
    explicit CCollector(CCommPort& port) : port_(port) {}
    // Reads as many waiting bytes as fit the 64-byte buffer, or one byte when none are counted,
    // which then waits up to the port's time-out; any surplus stays queued for the next call. The
    // text is appended and the call counted under the mutex before WaitFor is woken.
    void OnReceive() override {
        std::uint8_t buffer[64];
        std::uint32_t got = 0;
        port_.Read(
            static_cast<std::uint32_t>(
                port_.BytesWaiting() ? std::min<std::uint32_t>(port_.BytesWaiting(), 64) : 1),
            buffer, &got);
        std::lock_guard lock(mutex_);
        text_.append(reinterpret_cast<char*>(buffer), got);
        ++calls_;
        changed_.notify_all();
    }
    // Waits up to 10 s for the collected text to equal text exactly; a prefix or a longer string
    // does not count.
    bool WaitFor(const std::string& text) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return text_ == text; });
    }
    int Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    CCommPort& port_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    int calls_ = 0;
};

// Runs f to completion and reports whether it took less than limit; a call that hangs is not cut
// short.
template <typename F>
bool Within(std::chrono::milliseconds limit, F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::steady_clock::now() - start < limit;
}

TEST(Monitor, CallsOnReceiveAndStopsPromptlyWhileBlocked) {
    CScriptedHost host;
    CHostScope scope(host);
    CPtyPair pty;
    CCommPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath(), SPortSettings{}));
    // A short time-out keeps a one-byte read in OnReceive from blocking long.
    port.SetTimeout(50);
    CCollector collector(port);
    ASSERT_TRUE(port.StartMonitor(&collector));
    EXPECT_TRUE(port.MonitorRunning());

    pty.Write("frame one");
    EXPECT_TRUE(collector.WaitFor("frame one"));
    EXPECT_GE(collector.Calls(), 1);

    // The loop now sits in its event wait on a silent line; the stop event wakes it.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Within(5s, [&] { port.StopMonitor(); }));
    EXPECT_FALSE(port.MonitorRunning());
    EXPECT_GT(host.dispatchCount.load(), 0);  // the owner's events were served while it waited

    // After the stop nothing is dispatched any more.
    int calls = collector.Calls();
    // The x waits in the port's queue while no loop runs; after the restart it is dispatched and
    // appended, giving "frame onex".
    pty.Write("x");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(collector.Calls(), calls);

    // The monitor can start again.
    ASSERT_TRUE(port.StartMonitor(&collector));
    EXPECT_TRUE(collector.WaitFor("frame onex"));
    port.StopMonitor();
}

TEST(Monitor, StopWithoutAWorkerDoesNothing) {
    CCommPort port;
    port.StopMonitor();
    EXPECT_FALSE(port.MonitorRunning());
}

TEST(Monitor, StopRightAfterStartDoesNotHang) {
    CPtyPair pty;
    CCommPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath(), SPortSettings{}));
    CCollector collector(port);
    // Twenty start and stop pairs with no pause, so the stop can arrive before the new loop has
    // reached its wait.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(port.StartMonitor(&collector));
        EXPECT_TRUE(Within(5s, [&] { port.StopMonitor(); }));
    }
}

TEST(Monitor, TheLoopEndsByItselfWhenTheDeviceGoesAway) {
    CPtyPair pty;
    CCommPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath(), SPortSettings{}));
    CCollector collector(port);
    ASSERT_TRUE(port.StartMonitor(&collector));
    pty.CloseMaster();
    // StopMonitor only has to collect a loop that has already ended.
    EXPECT_TRUE(Within(5s, [&] { port.StopMonitor(); }));
}

TEST(Monitor, ArmingFailsOnAClosedPort) {
    CCommPort port;
    EXPECT_FALSE(port.ArmEventWait(kEventRxChar));
}

TEST(Monitor, WaitForEventReportsDataAndTheStopEvent) {
    CPtyPair pty;
    CCommPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath(), SPortSettings{}));
    ASSERT_TRUE(port.ArmEventWait(kEventRxChar | kEventCts | kEventDsr | kEventCd));
    pty.Write("a");
    // The byte 'a' already waiting makes the wait report just the receive event out of the armed
    // mask.
    EXPECT_EQ(port.WaitForEvent(), kEventRxChar);
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        port.SignalStop();
    });
    // Dropping 'a' leaves nothing pending, so the re-armed wait can only end through the stopper's
    // SignalStop, reported as -1.
    port.Purge();
    ASSERT_TRUE(port.ArmEventWait(kEventRxChar));
    EXPECT_EQ(port.WaitForEvent(), -1);
    stopper.join();
}

// A target that counts its runs and returns when asked to stop.
class CCountingTarget : public CThreadInterface {
  public:
    // Counts the run, then spins in 1 ms steps until its CRunThread, set through thread after
    // construction, asks it to stop.
    void Run() override {
        ++runs;
        while (thread && !thread->StopRequested())
            std::this_thread::sleep_for(1ms);
    }
    int Send(const std::uint8_t*, std::uint32_t, std::uint32_t* written) override {
        *written = 0;
        return 0;
    }
    std::atomic<int> runs{0};
    CRunThread* thread = nullptr;
};

TEST(RunThread, RunsOncePerRequestAndStopsOnRequest) {
    CCountingTarget target;
    {
        CRunThread thread(&target);
        target.thread = &thread;
        thread.StartRun();
        // Polls for up to about 5 s for Run to begin before Busy is checked.
        for (int i = 0; i < 5000 && !thread.Busy(); ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(thread.Busy());
        thread.RequestStop();
        for (int i = 0; i < 5000 && thread.Busy(); ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(thread.Busy());
        EXPECT_EQ(target.runs.load(), 1);

        // A second StartRun on the same object runs Run again, raising the count to 2.
        thread.StartRun();
        for (int i = 0; i < 5000 && target.runs.load() < 2; ++i)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(target.runs.load(), 2);
        thread.RequestStop();
    }  // the destructor ends the thread
    // The destructor ended the thread without another run, so the count stays 2.
    EXPECT_EQ(target.runs.load(), 2);
}

}  // namespace
