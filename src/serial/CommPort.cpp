// Serial port: timed reads and writes over a device backend, line control, event waits
// and the receive-dispatch loop.
#include "serial/CommPort.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/Host.h"
#include "common/Text.h"
#include "serial/DeviceRegistry.h"
#include "serial/PerformanceTimer.h"
#include "serial/RunThread.h"

namespace {
// The largest slice of queued bytes the writer thread hands to the device in one call.
constexpr std::size_t kWriteChunk = 4096;
}  // namespace

CCommPort::CCommPort() = default;

// Close returns at once when the port is not open, so the writer thread is stopped here as well to
// make sure it is joined.
CCommPort::~CCommPort() {
    StopMonitor();
    Close();
    StopWriter();
}

bool CCommPort::IsOpen() const {
    return device_ && device_->IsOpen();
}

// An open port is closed first. The device is stored only once opening and configuring both
// succeed, and lastOpenError_ keeps the reason for a failure. After success, queued and buffered
// data are purged, the stop and abort states are cleared, and DTR and RTS are raised as their
// modes allow.
bool CCommPort::Open(const std::string& portName, const SPortSettings& settings) {
    if (IsOpen())
        Close();
    std::string path;
    std::shared_ptr<CSerialDevice> device = CreateSerialDevice(portName, path);
    portName_ = portName;
    lastOpenError_ = device->Open(path);
    if (lastOpenError_)
        return false;
    lastOpenError_ = device->Configure(settings);
    if (lastOpenError_) {
        device->Close();
        return false;
    }
    device_ = std::move(device);
    baudRate_ = settings.baudRate;
    waitFailed_ = false;
    deviceLost_ = false;
    Purge();
    stopEvent_.Reset();
    SetAbortFlag(false);
    RaiseDtr();
    RaiseRts();
    return true;
}

// The monitor thread is stopped first so it no longer waits on the device. Then queued bytes get a
// bounded time to go out and DTR drops, and only after that is the writer thread joined and the
// device flushed and closed.
void CCommPort::Close() {
    if (!IsOpen())
        return;
    StopMonitor();
    LetWrittenBytesOut();
    LowerDtr();
    StopWriter();
    // Only what is still stuck in the transmit queue is dropped: a pseudo-terminal reports
    // none, and flushing it would drop what its other side has not read yet.
    device_->Flush(true, device_->BytesToTransmit() > 0);
    if (std::error_code error = device_->Close())
        Host().MessageBox(Format("Error closing Com Handle:%d", error.value()), "Warning");
    SetAbortFlag(false);
}

// Configure reports an error as a true error_code, which makes this return false. Forced RTS and
// DTR levels are set again after the new settings.
bool CCommPort::ApplySettings(const SPortSettings& settings) {
    if (!IsOpen() || device_->Configure(settings))
        return false;
    baudRate_ = settings.baudRate;
    Purge();
    SetRtsMode(rtsMode_);
    SetDtrMode(dtrMode_);
    return true;
}

// Reads until count bytes arrive, the abort flag is set, or timeoutMs_ has passed since the call
// began. A time-out or an abort returns 0 with fewer bytes, so callers must check *bytesRead. Only
// a device error returns nonzero, and it marks the device lost.
int CCommPort::Read(std::uint32_t count, std::uint8_t* buffer, std::uint32_t* bytesRead) {
    *bytesRead = 0;
    // The local shared pointer keeps the device alive even if Open or CopyFrom replaces device_
    // during the read.
    std::shared_ptr<CSerialDevice> device = device_;
    if (!device || !device->IsOpen())
        return EBADF;
    PerformanceTimer timer;
    timer.Start();
    std::uint32_t got = 0;
    int result = 0;
    while (got < count) {
        long n = device->ReadSome(buffer + got, count - got);
        if (n < 0) {
            result = static_cast<int>(-n);
            break;
        }
        got += static_cast<std::uint32_t>(n);
        if (got == count)
            break;
        // An abort discards the device's unread input and returns what had already been read.
        if (AbortFlag()) {
            device->Flush(true, false);
            break;
        }
        std::uint64_t elapsed = timer.Elapsed();
        if (elapsed >= timeoutMs_)
            break;
        // The wait gets only the time left; for example, 300 ms into a 1000 ms time-out it waits
        // at most 700 ms. abortEvent_ wakes it early.
        WaitResult w = device->WaitReadable(static_cast<int>(timeoutMs_ - elapsed), {&abortEvent_});
        if (w == WaitResult::Failed) {
            // Whatever is left is read once more; after that the device is gone.
            n = device->ReadSome(buffer + got, count - got);
            if (n > 0)
                got += static_cast<std::uint32_t>(n);
            result = EIO;
            break;
        }
    }
    *bytesRead = got;
    if (result != 0)
        deviceLost_ = true;
    return result;
}

// Without wait, bytes go straight to the device only when nothing is queued, so they never
// overtake earlier bytes. The rest is queued for the writer thread, which is started when none is
// running. *written counts only the directly written bytes, although the call returns 0.
int CCommPort::Write(std::uint32_t count, const std::uint8_t* bytes, bool wait,
                     std::uint32_t* written) {
    *written = 0;
    std::shared_ptr<CSerialDevice> device = device_;
    if (!device || !device->IsOpen())
        return EBADF;

    if (!wait) {
        std::lock_guard lock(writeMutex_);
        std::uint32_t direct = 0;
        if (pending_.empty()) {
            long n = device->WriteSome(bytes, count);
            if (n < 0) {
                deviceLost_ = true;
                return static_cast<int>(-n);
            }
            direct = static_cast<std::uint32_t>(n);
        }
        if (direct < count) {
            pending_.insert(pending_.end(), bytes + direct, bytes + count);
            if (!writer_.joinable()) {
                writerQuit_ = false;
                writer_ = std::thread([this] { WriterBody(); });
            }
            writeChanged_.notify_all();
        }
        *written = direct;
        return 0;
    }

    // The clock starts before the queue is drained, so the drain and the write share one
    // timeoutMs_ budget. If the queue does not empty in time, nothing is written and the call
    // returns 0 with *written 0.
    PerformanceTimer timer;
    timer.Start();
    // Bytes still going out in the background keep their place in front of these.
    if (!DrainPending(timeoutMs_))
        return 0;
    std::uint32_t sent = 0;
    int result = 0;
    while (sent < count) {
        long n = device->WriteSome(bytes + sent, count - sent);
        if (n < 0) {
            result = static_cast<int>(-n);
            break;
        }
        sent += static_cast<std::uint32_t>(n);
        if (sent == count)
            break;
        if (AbortFlag()) {
            device->Flush(true, false);
            break;
        }
        std::uint64_t elapsed = timer.Elapsed();
        if (elapsed >= timeoutMs_)
            break;
        if (device->WaitWritable(static_cast<int>(timeoutMs_ - elapsed), {&abortEvent_}) ==
            WaitResult::Failed) {
            result = EIO;
            break;
        }
    }
    *written = sent;
    if (result != 0)
        deviceLost_ = true;
    return result;
}

// Waits for the writer thread to empty the queue. An abort also ends the wait, but only an empty
// queue returns true.
bool CCommPort::DrainPending(std::uint32_t timeoutMs) {
    std::unique_lock lock(writeMutex_);
    return writeChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return pending_.empty() || AbortFlag();
    }) && pending_.empty();
}

void CCommPort::LetWrittenBytesOut() {
    constexpr std::uint64_t kMarginMs = 50;
    std::size_t waiting = 0;
    {
        std::lock_guard lock(writeMutex_);
        waiting = pending_.size();
    }
    waiting += device_->BytesToTransmit();
    if (waiting == 0)
        return;
    // Ten bit times a byte; a device held by flow control or gone never costs more than this.
    const std::uint64_t baud = baudRate_ ? baudRate_ : 9600;
    // Example: 960 bytes at 9600 baud take 960 × 10 × 1000 / 9600 = 1000 ms, and the 50 ms margin
    // makes 1050 ms. The division rounds up, and a baud rate of 0 counts as 9600.
    const std::uint64_t boundMs = (waiting * 10 * 1000 + baud - 1) / baud + kMarginMs;
    PerformanceTimer timer;
    timer.Start();
    if (!DrainPending(static_cast<std::uint32_t>(boundMs)))
        return;
    // The rest of the bound is spent polling every millisecond until the device reports its
    // transmit buffer empty.
    while (device_->BytesToTransmit() > 0 && timer.Elapsed() < boundMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The writer holds writeMutex_ across each WriteSome and erases only the bytes the device took, so
// a partial write keeps the order. notify_all wakes DrainPending after each change.
void CCommPort::WriterBody() {
    std::shared_ptr<CSerialDevice> device = device_;
    std::vector<std::uint8_t> chunk;
    std::unique_lock lock(writeMutex_);
    for (;;) {
        writeChanged_.wait(lock, [this] { return writerQuit_ || !pending_.empty(); });
        if (writerQuit_)
            return;
        std::size_t n = std::min(pending_.size(), kWriteChunk);
        chunk.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        long sent = device ? device->WriteSome(chunk.data(), chunk.size()) : -EBADF;
        if (sent > 0) {
            pending_.erase(pending_.begin(), pending_.begin() + sent);
            writeChanged_.notify_all();
        } else if (sent < 0) {
            // The device is gone: nothing will ever take these bytes.
            deviceLost_ = true;
            pending_.clear();
            writeChanged_.notify_all();
        } else {
            // When the device takes nothing, the lock is released while waiting up to 50 ms, so
            // Write, Purge and StopWriter are not blocked meanwhile.
            lock.unlock();
            device->WaitWritable(50, {});
            lock.lock();
        }
    }
}

// Queued bytes are dropped, not sent, before the thread is joined. writerQuit_ stays set until a
// later non-waiting Write starts a new writer.
void CCommPort::StopWriter() {
    {
        std::lock_guard lock(writeMutex_);
        writerQuit_ = true;
        pending_.clear();
    }
    writeChanged_.notify_all();
    if (writer_.joinable())
        writer_.join();
}

// Returns true only when the port is open and the flush of both directions reports no error. The
// queue is cleared even on a closed port.
bool CCommPort::Purge() {
    {
        std::lock_guard lock(writeMutex_);
        pending_.clear();
    }
    writeChanged_.notify_all();
    if (!IsOpen())
        return false;
    return !device_->Flush(true, true);
}

std::uint32_t CCommPort::BytesWaiting() {
    return IsOpen() ? static_cast<std::uint32_t>(device_->BytesWaiting()) : 0;
}

std::uint32_t CCommPort::SetTimeout(std::uint32_t ms) {
    timeoutMs_ = ms;
    return ms;
}

// notify_all wakes DrainPending, so a waiting Write or Close stops waiting as soon as abort is
// set.
void CCommPort::SetAbortFlag(bool abort) {
    abortFlag_ = abort ? 1 : 0;
    if (abort)
        abortEvent_.Set();
    else
        abortEvent_.Reset();
    writeChanged_.notify_all();
}

// Automatic mode follows the level asked for; any other mode gives active only for
// kLineForceActive.
bool CCommPort::LineLevel(int mode, bool automaticLevel) const {
    return mode == kLineAutomatic ? automaticLevel : mode == kLineForceActive;
}

void CCommPort::SetRtsMode(int mode) {
    rtsMode_ = mode;
    if (IsOpen() && mode != kLineAutomatic)
        device_->SetRts(mode == kLineForceActive);
}

void CCommPort::SetDtrMode(int mode) {
    dtrMode_ = mode;
    if (IsOpen() && mode != kLineAutomatic)
        device_->SetDtr(mode == kLineForceActive);
}

void CCommPort::LowerRts() {
    if (IsOpen())
        device_->SetRts(LineLevel(rtsMode_, false));
}
void CCommPort::RaiseRts() {
    if (IsOpen())
        device_->SetRts(LineLevel(rtsMode_, true));
}
void CCommPort::LowerDtr() {
    if (IsOpen())
        device_->SetDtr(LineLevel(dtrMode_, false));
}
void CCommPort::RaiseDtr() {
    if (IsOpen())
        device_->SetDtr(LineLevel(dtrMode_, true));
}

bool CCommPort::SetBreak() {
    return IsOpen() && !device_->SetBreak(true);
}
bool CCommPort::ClearBreak() {
    return IsOpen() && !device_->SetBreak(false);
}

// The break is cleared even when setting it failed; the result is true only when both steps
// succeeded.
bool CCommPort::SendBreak(std::uint32_t ms) {
    bool set = SetBreak();
    PerformanceTimer timer;
    timer.Delay(ms);
    bool cleared = ClearBreak();
    return set && cleared;
}

// Returns 1 or 0 for the bit, or an error number when the port is closed or the status query
// fails.
int CCommPort::StatusBit(unsigned bit) {
    if (!IsOpen())
        return EBADF;
    unsigned status = 0;
    if (std::error_code error = device_->GetModemStatus(status))
        return error.value();
    return (status & bit) ? 1 : 0;
}

int CCommPort::GetCts() {
    return StatusBit(kStatusCts);
}
int CCommPort::GetDsr() {
    return StatusBit(kStatusDsr);
}
int CCommPort::GetCd() {
    return StatusBit(kStatusCd);
}

void CCommPort::ArmCtsWait() {
    armedCts_ = GetCts();
}

// Returns 1 when CTS differs from the armed level, 0 on abort and -1 on time-out, polling every 5
// ms. An unarmed call takes the current level as its start, and the arming is cleared after every
// wait.
int CCommPort::WaitForCts() {
    if (armedCts_ < 0)
        ArmCtsWait();
    PerformanceTimer timer;
    timer.Start();
    int result = -1;
    for (;;) {
        if (AbortFlag()) {
            result = 0;
            break;
        }
        if (GetCts() != armedCts_) {
            result = 1;
            break;
        }
        if (timer.Elapsed() >= timeoutMs_)
            break;
        abortEvent_.Wait(5);
    }
    armedCts_ = -1;
    lastCts_ = GetCts();
    return result;
}

// Shares the other port's device instead of opening one, so both objects use the same open handle;
// the stop event and the failed-wait state start clear.
void CCommPort::CopyFrom(CCommPort& other) {
    device_ = other.device_;
    portName_ = other.portName_;
    timeoutMs_ = other.timeoutMs_;
    baudRate_ = other.baudRate_;
    rtsMode_ = other.rtsMode_;
    dtrMode_ = other.dtrMode_;
    SetAbortFlag(other.AbortFlag());
    stopEvent_.Reset();
    waitFailed_ = false;
}

// The modem status read here is the baseline that WaitForEvent compares against to find CTS, DSR
// and CD changes. After a failed wait, no further arming succeeds.
bool CCommPort::ArmEventWait(std::uint32_t mask) {
    if (!IsOpen() || waitFailed_)
        return false;
    eventMask_ = mask;
    armedStatus_ = 0;
    device_->GetModemStatus(armedStatus_);
    return true;
}

// Returns the bitmask of events seen, or -1 when stopped, when there is no device, or when the
// wait failed. A wait that ends with nothing seen loops again.
std::int64_t CCommPort::WaitForEvent() {
    std::shared_ptr<CSerialDevice> device = device_;
    if (!device)
        return -1;
    const std::uint32_t lineEvents = eventMask_ & (kEventCts | kEventDsr | kEventCd);
    for (;;) {
        if (stopEvent_.IsSet())
            return -1;
        std::uint32_t events = 0;
        // Line changes have no wake-up of their own: look at them every few milliseconds.
        int slice = lineEvents ? 5 : -1;
        WaitResult w = (eventMask_ & kEventRxChar)
                           ? device->WaitReadable(slice, {&stopEvent_})
                           : (stopEvent_.Wait(slice) ? WaitResult::Woken : WaitResult::TimedOut);
        if (w == WaitResult::Woken)
            return -1;
        if (w == WaitResult::Failed) {
            waitFailed_ = true;
            return -1;
        }
        if (w == WaitResult::Ready)
            events |= kEventRxChar;
        if (lineEvents) {
            unsigned status = 0;
            device->GetModemStatus(status);
            // Bits that differ from the armed status count as changes; for example, CTS armed low
            // and now high sets kEventCts.
            unsigned changed = status ^ armedStatus_;
            if ((lineEvents & kEventCts) && (changed & kStatusCts))
                events |= kEventCts;
            if ((lineEvents & kEventDsr) && (changed & kStatusDsr))
                events |= kEventDsr;
            if ((lineEvents & kEventCd) && (changed & kStatusCd))
                events |= kEventCd;
        }
        if (events)
            return events;
    }
}

bool CCommPort::StartMonitor(CClassCallBack* listener) {
    if (worker_)
        return false;
    listener_ = listener;
    stopEvent_.Reset();
    workerEnded_ = false;
    worker_ = std::make_unique<CRunThread>(this);
    worker_->StartRun();
    return true;
}

// Nothing is done when there is no worker or no listener. The stop request and the stop event are
// repeated every millisecond, with host events dispatched in between, until Run reports that it
// has ended.
void CCommPort::StopMonitor() {
    if (!worker_ || !listener_.load())
        return;
    while (!workerEnded_) {
        // Asked again each time: a run that starts late clears the request it missed.
        worker_->RequestStop();
        SignalStop();
        Host().DispatchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker_->Quit();
    worker_.reset();
    listener_ = nullptr;
}

// A failed arm, because the port is closed or an earlier wait failed, ends the loop and requests
// the stop itself. The listener is loaded afresh after every wait, so a cleared listener gets no
// further calls.
void CCommPort::Run() {
    workerEnded_ = false;
    while (!worker_->StopRequested()) {
        if (!ArmEventWait(kEventRxChar)) {
            worker_->RequestStop();
            break;
        }
        std::int64_t events = WaitForEvent();
        CClassCallBack* listener = listener_.load();
        if (events != -1 && (events & kEventRxChar) && listener)
            listener->OnReceive();
    }
    workerEnded_ = true;
}

// Sending through the port as a thread interface does nothing and reports no bytes written.
int CCommPort::Send(const std::uint8_t*, std::uint32_t, std::uint32_t* written) {
    *written = 0;
    return 0;
}

// Turns an errno from opening into a message for the user; any other error falls back to the
// system's own text for it.
std::string DescribeOpenError(const std::string& portName, std::error_code error) {
    switch (error.value()) {
        case EACCES:
        case EPERM:
            return Format(
                "Permission denied opening %s. Add your user to the \"dialout\" group "
                "(sudo usermod -aG dialout $USER), then log out and in again.",
                portName.c_str());
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return Format("%s does not exist. Check that the device is plugged in.",
                          portName.c_str());
        case EBUSY:
            return Format("%s is in use by another program.", portName.c_str());
        case ENOTTY:
            return Format("%s is not a serial port.", portName.c_str());
        default:
            return Format("%s could not be opened: %s.", portName.c_str(), error.message().c_str());
    }
}
