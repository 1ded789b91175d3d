// Terminal tab logic: port life, the receive loop and what the panes show.
#include "terminal/Terminal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/Host.h"
#include "common/Text.h"
#include "modem/Radio.h"
#include "serial/CommPort.h"
#include "serial/RunThread.h"

namespace {

// Read timeout used while the terminal has the port open.
constexpr std::uint32_t kOpenReadTimeoutMs = 16000;
// Read timeout set once the worker has stopped.
constexpr std::uint32_t kClosedReadTimeoutMs = 1000;
// The worker wakes for received characters and for changes on CTS, DSR and CD.
constexpr std::uint32_t kMonitorMask = kEventRxChar | kEventCts | kEventDsr | kEventCd;

// The range is checked before the cast, so a code such as 0xE9 is never turned into a char that
// could be mistaken for a digit.
bool IsHexDigit(int code) {
    return code >= 0 && code < 0x80 && HexDigitValue(static_cast<char>(code)) >= 0;
}

// Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z: the edit commands, never sent.
bool IsEditCommand(int code) {
    return code == 3 || code == 22 || code == 24 || code == 26;
}

}  // namespace

CTerminal::CTerminal(CRadio& radio) : radio_(radio) {}

CTerminal::~CTerminal() {
    ClosePort();
}

const std::string& CTerminal::PortName() const {
    return radio_.PortName();
}

void CTerminal::Show() {
    // Opens the port, then takes the current received count as already shown, so the status line
    // is correct right away.
    OpenPort();
    shownCount_ = rxCount_.load();
    if (view_)
        view_->ShowStatus(Format("Rx: %d bytes", shownCount_));
}

void CTerminal::Hide() {
    ClosePort();
    if (view_)
        view_->ShowStatus({});
}

void CTerminal::TogglePort() {
    if (portOpen_)
        ClosePort();
    else
        OpenPort();
}

bool CTerminal::OpenPort() {
    if (portOpen_)
        return true;
    // Opening the port by hand ends any wait for a device that went away.
    StopWaitingForDevice();
    radio_.Port().SetTimeout(kOpenReadTimeoutMs);
    if (!radio_.Open()) {
        // On failure the panes are cleared and the error text is shown. errorShown_ makes the next
        // successful open clear that text.
        ClearScreen();
        AppendText(PaneKind::Text, kOpenErrorText, kReceivedColour);
        errorShown_ = true;
        if (view_)
            view_->PortStateChanged();
        return false;
    }
    if (errorShown_)
        ClearScreen();
    StartReceiving();
    return true;
}

// loopFinished_ is cleared before the thread starts, so StopWorker waits even if Run has not
// begun. monitorFailed_ is reset under the mutex because the worker writes it under that mutex.
void CTerminal::StartReceiving() {
    radio_.Port().SetTimeout(kOpenReadTimeoutMs);
    portOpen_ = true;
    radio_.Port().RaiseDtr();
    radio_.Port().RaiseRts();
    {
        std::lock_guard lock(mutex_);
        monitorFailed_ = false;
    }
    loopFinished_ = false;
    worker_ = std::make_unique<CRunThread>(this);
    worker_->StartRun();
    if (view_)
        view_->PortStateChanged();
}

void CTerminal::DeviceGone() {
    // The worker is stopped before the port is closed, so the loop never works on a closed port.
    // Line levels of -1 turn the lamps grey, and waitingForDevice_ lets RetryDevice reopen the
    // port later.
    StopWorker();
    radio_.Close();
    portOpen_ = false;
    cts_ = dsr_ = cd_ = -1;
    waitingForDevice_ = true;
    AppendText(PaneKind::Text,
               "\r\nThe device on " + radio_.PortName() +
                   " went away; the port opens again when it comes back.\r\n",
               kReceivedColour);
    if (view_) {
        view_->PortStateChanged();
        view_->WaitingForDevice(true);
    }
}

// Returns true when there is nothing to wait for or the port reopened. Returns false while the
// device is still missing, and the wait goes on.
bool CTerminal::RetryDevice() {
    if (!waitingForDevice_)
        return true;
    radio_.Port().SetTimeout(kOpenReadTimeoutMs);
    if (!radio_.Open())
        return false;
    StopWaitingForDevice();
    AppendText(PaneKind::Text, "The device on " + radio_.PortName() + " is back.\r\n",
               kReceivedColour);
    StartReceiving();
    return true;
}

void CTerminal::StopWaitingForDevice() {
    if (!waitingForDevice_)
        return;
    waitingForDevice_ = false;
    if (view_)
        view_->WaitingForDevice(false);
}

void CTerminal::StopWorker() {
    if (!worker_)
        return;
    // Polls every 10 ms until Run sets loopFinished_, dispatching host events between polls.
    while (!loopFinished_) {
        // Asked again each time: a run that starts late clears a request it missed.
        worker_->RequestStop();
        radio_.Port().SignalStop();
        Host().DispatchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once the worker is gone, port reads use the shorter closed-state timeout.
    radio_.Port().SetTimeout(kClosedReadTimeoutMs);
    worker_->Quit();
    worker_.reset();
}

void CTerminal::ClosePort() {
    StopWaitingForDevice();
    if (!portOpen_)
        return;
    // The order matters: stop the worker, then close the port, then drop the lamp levels.
    StopWorker();
    radio_.Close();
    portOpen_ = false;
    cts_ = dsr_ = cd_ = -1;
    // What the worker left behind is still shown.
    while (PendingBytes() > 0)
        Drain();
    // Each Drain takes at most kDrainChunk bytes, so the loop empties the queue. The final call
    // still updates the status and reports a monitor failure. portOpen_ is already false at that
    // point, so a failure found here shows only the text and starts no wait for the device.
    Drain();
    if (view_)
        view_->PortStateChanged();
}

// Runs on the worker thread. The line levels are read first, so the lamps show the state from the
// start.
void CTerminal::Run() {
    loopFinished_ = false;
    CCommPort& port = radio_.Port();
    ReadLines();
    WakeView();
    std::vector<std::uint8_t> buffer(kReadChunk);
    while (!worker_->StopRequested()) {
        // If the wait cannot be armed, the port is taken to be gone: the flag is set under the
        // mutex and the loop stops. Drain, on the view's thread, then shows the error and calls
        // DeviceGone.
        if (!port.ArmEventWait(kMonitorMask)) {
            {
                std::lock_guard lock(mutex_);
                monitorFailed_ = true;
            }
            worker_->RequestStop();
            WakeView();
            break;
        }
        const std::int64_t events = port.WaitForEvent();
        // -1 from WaitForEvent means no event. The loop checks for a stop request again and
        // re-arms.
        if (events == -1)
            continue;
        if (events & kEventRxChar) {
            // Reads at most kReadChunk bytes per event. BytesWaiting can be zero even though a
            // receive event arrived.
            const std::uint32_t waiting = std::min(port.BytesWaiting(), kReadChunk);
            std::uint32_t got = 0;
            if (waiting > 0)
                port.Read(waiting, buffer.data(), &got);
            if (got > 0) {
                {
                    std::lock_guard lock(mutex_);
                    rxCount_ += static_cast<int>(got);
                    // Bytes read after a stop request are counted but not queued for the panes.
                    if (!worker_->StopRequested()) {
                        // Received bytes are added to the last segment when it holds received
                        // bytes; otherwise a new segment is started.
                        if (pending_.empty() || pending_.back().colour != kReceivedColour)
                            pending_.push_back({kReceivedColour, {}});
                        pending_.back().bytes.insert(pending_.back().bytes.end(), buffer.begin(),
                                                     buffer.begin() + got);
                        pendingBytes_ += got;
                        // Keeps the queue at or below kMaxPending, dropping the oldest bytes
                        // first.
                        DropOldestPending();
                    }
                }
                // After the bytes are queued for the panes: what the hook's owner sends in
                // answer is shown after them.
                std::lock_guard hookLock(hookMutex_);
                if (hook_)
                    hook_(buffer.data(), got);
            }
            // The view is woken even when nothing was read, so the count and status are updated.
            WakeView();
        }
        if (events & (kEventCts | kEventDsr | kEventCd)) {
            ReadLines();
            WakeView();
        }
    }
    loopFinished_ = true;
}

// Removes bytes from the front of the queue until the total is at most kMaxPending. If the total
// is 10 over the limit and the oldest segment holds 4 bytes, that segment is erased and 6 bytes
// are cut from the next one.
void CTerminal::DropOldestPending() {
    while (pendingBytes_ > kMaxPending) {
        SSegment& oldest = pending_.front();
        const std::size_t drop = std::min(oldest.bytes.size(), pendingBytes_ - kMaxPending);
        oldest.bytes.erase(oldest.bytes.begin(),
                           oldest.bytes.begin() + static_cast<std::ptrdiff_t>(drop));
        pendingBytes_ -= drop;
        if (oldest.bytes.empty())
            pending_.erase(pending_.begin());
    }
}

void CTerminal::ReadLines() {
    CCommPort& port = radio_.Port();
    // Any value other than 1 counts as low, so a read that fails shows as Off rather than grey.
    cts_ = port.GetCts() == 1 ? 1 : 0;
    dsr_ = port.GetDsr() == 1 ? 1 : 0;
    cd_ = port.GetCd() == 1 ? 1 : 0;
}

// Only the first call after Drain reset the flag reaches the view, so many received chunks lead to
// a single wake.
void CTerminal::WakeView() {
    if (!wakePending_.exchange(true) && view_)
        view_->Wake();
}

// Must be called with mutex_ held. Whole segments are taken while they fit in the budget. The
// first one that does not fit is split: its head is taken and its tail stays queued. With a budget
// of 100 and segments of 60 and 70, it takes 60 and 40, leaves 30 and sets more.
void CTerminal::TakePending(std::size_t budget, std::vector<SSegment>& segments, bool& more) {
    std::size_t taken = 0;
    std::size_t bytes = 0;
    while (taken < pending_.size() && bytes < budget) {
        SSegment& segment = pending_[taken];
        if (segment.bytes.size() <= budget - bytes) {
            bytes += segment.bytes.size();
            ++taken;
            continue;
        }
        const auto cut = segment.bytes.begin() + static_cast<std::ptrdiff_t>(budget - bytes);
        std::vector<std::uint8_t> head(segment.bytes.begin(), cut);
        segment.bytes.erase(segment.bytes.begin(), cut);
        segments.assign(
            std::make_move_iterator(pending_.begin()),
            std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(taken)));
        segments.push_back({segment.colour, std::move(head)});
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
        // Exactly budget bytes were taken in this branch: the whole segments plus the head.
        pendingBytes_ -= budget;
        more = true;
        return;
    }
    segments.assign(std::make_move_iterator(pending_.begin()),
                    std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(taken)));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    pendingBytes_ -= bytes;
    more = !pending_.empty();
}

void CTerminal::Drain() {
    // The flag is cleared before taking, so a wake from the worker during the drain leads to
    // another Drain.
    wakePending_ = false;
    std::vector<SSegment> segments;
    bool failed;
    bool more = false;
    int count;
    {
        std::lock_guard lock(mutex_);
        // One chunk per call keeps each Drain short. Any rest is drawn after the closing WakeView.
        TakePending(kDrainChunk, segments, more);
        failed = monitorFailed_;
        monitorFailed_ = false;
        count = rxCount_.load();
    }
    // The bytes are drawn outside the lock, so the worker is not held up by the panes.
    for (const SSegment& segment : segments)
        ShowBytes(segment.bytes.data(), segment.bytes.size(), segment.colour, true);
    if (failed) {
        AppendText(PaneKind::Text, kMonitorErrorText, kReceivedColour);
        // The receive loop stops when the device goes away: wait for it to come back
        // instead of leaving a dead port open.
        if (portOpen_)
            DeviceGone();
    }
    if (view_) {
        // The status text is rewritten only when the count changed; the line lamps are refreshed
        // every time.
        if (count != shownCount_)
            view_->ShowStatus(Format("Rx: %d bytes", count));
        view_->LinesChanged();
    }
    shownCount_ = count;
    if (more)
        WakeView();
}

// Draws everything queued before sent bytes are echoed, so the panes show bytes in the order they
// crossed the line. The budget is the whole queue, so nothing stays behind.
void CTerminal::ShowReceivedFirst() {
    std::vector<SSegment> segments;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        TakePending(pendingBytes_, segments, more);
    }
    for (const SSegment& segment : segments)
        ShowBytes(segment.bytes.data(), segment.bytes.size(), segment.colour, true);
}

std::size_t CTerminal::PendingBytes() const {
    std::lock_guard lock(mutex_);
    return pendingBytes_;
}

LineLamp CTerminal::Lamp(const std::atomic<int>& level) {
    const int v = level.load();
    // -1 means no level is known and gives grey; any other non-zero value is On, and 0 is Off.
    return v < 0 ? LineLamp::Grey : v ? LineLamp::On : LineLamp::Off;
}

void CTerminal::AppendText(PaneKind pane, const std::string& text, Colour colour) {
    if (view_ && !text.empty())
        view_->AppendToPane(pane, text, colour);
}

void CTerminal::ShowBytes(const std::uint8_t* bytes, std::size_t count, Colour colour,
                          bool inText) {
    if (count == 0)
        return;
    // inText false leaves the text pane out, which is how echo-off keeps sent bytes out of it.
    if (inText)
        AppendText(PaneKind::Text, text_.Render(bytes, count), colour);
    AppendText(PaneKind::Hex, hex_.Render(bytes, count), colour);
}

int CTerminal::Write(const std::uint8_t* bytes, std::uint32_t count) {
    // EBADF is returned on a closed port; the count actually written is discarded.
    if (!portOpen_)
        return EBADF;
    std::uint32_t written = 0;
    return radio_.Write(bytes, count, &written);
}

int CTerminal::Send(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written) {
    *written = 0;
    if (!portOpen_)
        return EBADF;
    return radio_.Write(bytes, count, written);
}

void CTerminal::TypeInTextPane(int code, bool ctrl) {
    // Backspace, Tab and Escape are not sent from the text pane. Ctrl plus any other letter is
    // sent as its control code; Ctrl+M, for example, sends CR.
    if (code == 8 || code == 9 || code == 27 || code < 0 || code > 0xFF)
        return;
    if (ctrl && IsEditCommand(code))
        return;
    const auto byte = static_cast<std::uint8_t>(code);
    ShowReceivedFirst();
    Write(&byte, 1);
    activity_.Start();
    // The hexadecimal pane always shows the sent byte, while the text pane shows it only with echo
    // on. The echo appears whatever Write returned.
    ShowBytes(&byte, 1, kSentColour, !echoOff_);
}

void CTerminal::TypeInHexPane(int code, bool ctrl) {
    if (code == 8 || (ctrl && IsEditCommand(code)) || !IsHexDigit(code))
        return;
    const char digit = static_cast<char>(std::toupper(code));
    const auto value = static_cast<std::uint8_t>(HexDigitValue(digit));
    ShowReceivedFirst();
    // Two digits make one byte. The first digit is only shown and kept in pendingHigh_; the second
    // completes the byte and writes it. Typing '4' then '1' sends 0x41, shows "41 " in the
    // hexadecimal pane and shows 'A' in the text pane when echo is on.
    if (expectHigh_) {
        pendingHigh_ = value;
        expectHigh_ = false;
        AppendText(PaneKind::Hex, std::string(1, digit), kSentColour);
        return;
    }
    expectHigh_ = true;
    const auto byte = static_cast<std::uint8_t>(pendingHigh_ << 4 | value);
    Write(&byte, 1);
    activity_.Start();
    // The separator follows the hexadecimal pane's rule: a CR byte ends the line.
    AppendText(PaneKind::Hex, std::string(1, digit) + (byte == 0x0D ? '\n' : ' '), kSentColour);
    if (!echoOff_)
        AppendText(PaneKind::Text, text_.Render(&byte, 1), kSentColour);
}

bool CTerminal::SendPacket(const std::vector<std::uint8_t>& bytes) {
    ShowReceivedFirst();
    // An empty packet returns false without writing, and the echo follows only a successful write.
    if (bytes.empty() || Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != 0)
        return false;
    Echo(bytes);
    return true;
}

void CTerminal::Echo(const std::vector<std::uint8_t>& bytes) {
    activity_.Start();
    ShowBytes(bytes.data(), bytes.size(), kSentColour, !echoOff_);
}

bool CTerminal::SendBytes(const std::uint8_t* bytes, std::size_t count) {
    if (!portOpen_)
        return false;
    std::uint32_t written = 0;
    // What arrived before is shown first; an answer to these bytes comes after them.
    ShowReceivedFirst();
    if (radio_.Write(bytes, static_cast<std::uint32_t>(count), &written) != 0)
        return false;
    // Unlike the typing and packet paths, these bytes are shown in both panes whatever echoOff_
    // says.
    ShowBytes(bytes, count, kSentColour, true);
    return true;
}

void CTerminal::SetReceiveHook(ReceiveHook hook) {
    // Run holds hookMutex_ while calling the hook, so replacing it waits for a call in progress to
    // return.
    std::lock_guard lock(hookMutex_);
    hook_ = std::move(hook);
}

void CTerminal::ClearScreen() {
    {
        // The count and queue are shared with the worker, so they are reset under the mutex.
        std::lock_guard lock(mutex_);
        rxCount_ = 0;
        pending_.clear();
        pendingBytes_ = 0;
    }
    text_.Clear();
    hex_.Clear();
    shownCount_ = 0;
    // Also forgets a half-typed digit from the hexadecimal pane and any error shown on open.
    expectHigh_ = true;
    errorShown_ = false;
    if (view_) {
        view_->ClearPanes();
        view_->ShowStatus({});
    }
}

void CTerminal::SetRts(bool on) {
    if (on)
        radio_.Port().RaiseRts();
    else
        radio_.Port().LowerRts();
}

void CTerminal::SetDtr(bool on) {
    if (on)
        radio_.Port().RaiseDtr();
    else
        radio_.Port().LowerDtr();
}

void CTerminal::SetBreak(bool on) {
    if (on)
        radio_.Port().SetBreak();
    else
        radio_.Port().ClearBreak();
}

void CTerminal::SendBreak(const std::string& milliseconds) {
    // Blank input is ignored. strtoul reads the leading digits, so "250ms" gives 250 and text with
    // no digits gives 0.
    const std::string text = Trim(milliseconds);
    if (text.empty())
        return;
    radio_.Port().SendBreak(static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10)));
}

bool CTerminal::SendFile(const std::string& path) {
    if (!portOpen_)
        return false;
    // The whole file is read into memory and sent in one write, without an echo in the panes.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Host().MessageBox(Format("Unable to read %s", path.c_str()), "Error", MsgButtons::Ok,
                          MsgIcon::Error);
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    // bad() separates a read error from reaching the end of the file normally.
    if (file.bad()) {
        Host().MessageBox(Format("Unable to read %s", path.c_str()), "Error", MsgButtons::Ok,
                          MsgIcon::Error);
        return false;
    }
    if (bytes.empty()) {
        Host().MessageBox("You have selected an empty file", "Empty File");
        return false;
    }
    return Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 0;
}
