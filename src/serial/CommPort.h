// One serial port with timed blocking reads and writes, purge, break, RTS/DTR control,
// CTS/DSR/CD levels, and the receive-dispatch loop that runs on a worker thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "serial/PollEvent.h"
#include "serial/PortSettings.h"
#include "serial/SerialDevice.h"
#include "serial/ThreadInterface.h"

class CRunThread;

// Port events an event wait can report.
enum CommEvent : std::uint32_t {
    kEventRxChar = 0x01,
    kEventCts = 0x08,
    kEventDsr = 0x10,
    kEventCd = 0x20,
};

enum LineMode : int { kLineForceInactive = 0, kLineForceActive = 1, kLineAutomatic = 2 };

class CCommPort : public CThreadInterface {
  public:
    CCommPort();
    ~CCommPort() override;
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    bool Open(const std::string& portName, const SPortSettings& settings);
    void Close();
    bool IsOpen() const;
    bool ApplySettings(const SPortSettings& settings);
    // Why the last Open failed (empty after a successful one).
    std::error_code LastOpenError() const { return lastOpenError_; }
    const std::string& PortName() const { return portName_; }

    // Waits until count bytes arrived, the time-out passed or the abort flag was set.
    // Returns 0 or an error code; bytesRead is what arrived. Nothing is written into
    // buffer after the call returns.
    int Read(std::uint32_t count, std::uint8_t* buffer, std::uint32_t* bytesRead);
    // With wait, returns when all bytes are handed to the device or the time-out passed;
    // without, hands what the device takes now and finishes the rest in the background
    // from its own copy of the data.
    int Write(std::uint32_t count, const std::uint8_t* bytes, bool wait, std::uint32_t* written);
    // Discards both queues (also unsent background data).
    bool Purge();
    std::uint32_t BytesWaiting();
    // True once a read or write since the last Open failed because the device went away
    // (an unplugged adapter, a closed connection): every later exchange would only time out.
    bool DeviceLost() const { return deviceLost_.load(); }
    std::uint32_t SetTimeout(std::uint32_t ms);
    std::uint32_t Timeout() const { return timeoutMs_; }
    std::uint32_t BaudRate() const { return baudRate_; }

    void SetRtsMode(int mode);
    void SetDtrMode(int mode);
    int RtsMode() const { return rtsMode_; }
    int DtrMode() const { return dtrMode_; }
    void LowerRts();
    void RaiseRts();
    void RaiseDtr();
    void LowerDtr();
    bool SetBreak();
    bool ClearBreak();
    bool SendBreak(std::uint32_t ms);

    // 1 active, 0 inactive, or the system error code when the status cannot be read.
    int GetCts();
    int GetDsr();
    int GetCd();
    void ArmCtsWait();
    // 1 CTS changed, 0 aborted, -1 time-out.
    int WaitForCts();
    int LastCts() const { return lastCts_; }

    // Takes over the other port's device (both then use it), name, time-out, abort flag
    // and line modes.
    void CopyFrom(CCommPort& other);

    void SetAbortFlag(bool abort);
    bool AbortFlag() const { return abortFlag_.load() != 0; }

    // Receive dispatch on a worker thread.
    bool StartMonitor(CClassCallBack* listener);
    void StopMonitor();
    bool ArmEventWait(std::uint32_t mask);
    // The events that happened, or -1 when woken by the stop event.
    std::int64_t WaitForEvent();
    void SignalStop() { stopEvent_.Set(); }
    bool MonitorRunning() const { return worker_ != nullptr; }

    void Run() override;
    int Send(const std::uint8_t*, std::uint32_t, std::uint32_t* written) override;

  private:
    bool LineLevel(int mode, bool automaticLevel) const;
    int StatusBit(unsigned bit);
    void StopWriter();
    void WriterBody();
    bool DrainPending(std::uint32_t timeoutMs);
    // Lets bytes already written reach the line before a close purges them, bounded by their
    // line time and a margin.
    void LetWrittenBytesOut();

    std::shared_ptr<CSerialDevice> device_;
    std::string portName_;
    std::error_code lastOpenError_;
    std::uint32_t baudRate_ = 0;
    std::uint32_t timeoutMs_ = 200;
    int rtsMode_ = kLineAutomatic;
    int dtrMode_ = kLineAutomatic;
    int lastCts_ = 2;
    int armedCts_ = -1;

    std::atomic<int> abortFlag_{0};
    CPollEvent abortEvent_;
    CPollEvent stopEvent_;

    // Event wait state.
    std::uint32_t eventMask_ = 0;
    unsigned armedStatus_ = 0;
    std::atomic<bool> waitFailed_{false};
    std::atomic<bool> deviceLost_{false};  // the device went away during an event wait

    // Background writes.
    std::mutex writeMutex_;
    std::condition_variable writeChanged_;
    std::deque<std::uint8_t> pending_;
    bool writerQuit_ = false;
    std::thread writer_;

    // Receive dispatch.
    std::unique_ptr<CRunThread> worker_;
    std::atomic<CClassCallBack*> listener_{nullptr};
    std::atomic<bool> workerEnded_{true};
};

// A sentence for the user on why a port could not be opened and what to do about it.
std::string DescribeOpenError(const std::string& portName, std::error_code error);
