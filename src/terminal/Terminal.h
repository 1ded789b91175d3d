// The Terminal tab without its window: the port opened while the tab is shown, the receive
// worker, the received-byte counter, the typing rules of both panes, line control, file
// sending and the hook through which a file transfer hears the port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/ByteLink.h"
#include "serial/PerformanceTimer.h"
#include "serial/ThreadInterface.h"
#include "terminal/PaneText.h"
#include "terminal/TerminalView.h"

class CRadio;
class CRunThread;

inline constexpr const char* kOpenErrorText = "Error: Unable to Open Comm Port";
inline constexpr const char* kMonitorErrorText = "Unable to monitor com events";

// A modem status line as a lamp shows it.
enum class LineLamp { Grey, Off, On };

class CTerminal : public CThreadInterface, public CByteLink {
  public:
    // Bytes taken from the port in one read.
    static constexpr std::uint32_t kReadChunk = 1000;
    // Bytes drawn by one Drain; the rest waits for the next, so the window's other events
    // get their turn in between.
    static constexpr std::size_t kDrainChunk = 64 * 1024;
    // Received bytes waiting to be drawn at most; beyond it the oldest are dropped from the
    // display (never from the count), for a flood faster than any window can draw.
    static constexpr std::size_t kMaxPending = 16 * 1024 * 1024;

    explicit CTerminal(CRadio& radio);
    ~CTerminal() override;
    CTerminal(const CTerminal&) = delete;
    CTerminal& operator=(const CTerminal&) = delete;

    void SetView(CTerminalView* view) { view_ = view; }
    void SetEchoOff(bool off) { echoOff_ = off; }
    bool EchoOff() const { return echoOff_; }

    // The tab is shown / hidden: the port is opened / closed.
    void Show();
    void Hide();
    // "Close Com Port"/"Open Com Port".
    void TogglePort();
    bool PortOpen() const { return portOpen_; }
    const std::string& PortName() const;
    bool OpenPort();
    void ClosePort();
    // A device that went away while the port was open (an adapter unplugged) is waited for:
    // the window retries now and then, and the port opens again by the same name (a
    // /dev/serial/by-id link finds the adapter under its new tty). Counters go on.
    bool WaitingForDevice() const { return waitingForDevice_; }
    // True when the port is open again (or nothing is waited for); quiet while it is not.
    bool RetryDevice();

    // On the window's thread after Wake: shows what the worker received (up to kDrainChunk
    // bytes, asking for another Wake when more waits), the lamps and the worker's complaints.
    void Drain();
    int RxCount() const { return rxCount_.load(); }
    // Received bytes not shown yet (for watching a backlog).
    std::size_t PendingBytes() const;

    // A character typed into the text pane or the hexadecimal pane; ctrl tells whether
    // Ctrl was held.
    void TypeInTextPane(int code, bool ctrl);
    void TypeInHexPane(int code, bool ctrl);
    bool HexHalfTyped() const { return !expectHigh_; }

    // Echo request of a packet composer: the bytes in blue in the hexadecimal pane and,
    // unless echoOff, in the text pane.
    void Echo(const std::vector<std::uint8_t>& bytes);
    // A packet composer's "Send Data": one write, then the echo request. False when nothing
    // went out.
    bool SendPacket(const std::vector<std::uint8_t>& bytes);
    // Writes without waiting; 0 or an error code.
    int Write(const std::uint8_t* bytes, std::uint32_t count);

    void ClearScreen();
    void SetRts(bool on);
    void SetDtr(bool on);
    void SetBreak(bool on);
    // The "Break" button: a break of the typed number of milliseconds; nothing when empty.
    void SendBreak(const std::string& milliseconds);
    // "File": the whole file in one write, without echo. False when nothing was sent.
    bool SendFile(const std::string& path);

    LineLamp Cts() const { return Lamp(cts_); }
    LineLamp Dsr() const { return Lamp(dsr_); }
    LineLamp Cd() const { return Lamp(cd_); }
    std::uint64_t MsSinceActivity() { return activity_.Elapsed(); }

    // CByteLink: written and shown in blue in both panes, the text pane whatever echoOff.
    bool SendBytes(const std::uint8_t* bytes, std::size_t count) override;
    void SetReceiveHook(ReceiveHook hook) override;
    bool LinkOpen() const override { return portOpen_; }

    // CThreadInterface: the receive loop on the worker thread.
    void Run() override;
    int Send(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written) override;

  private:
    struct SSegment {
        Colour colour;
        std::vector<std::uint8_t> bytes;
    };

    static LineLamp Lamp(const std::atomic<int>& level);
    void ShowBytes(const std::uint8_t* bytes, std::size_t count, Colour colour, bool inText);
    void AppendText(PaneKind pane, const std::string& text, Colour colour);
    void ReadLines();
    void DropOldestPending();
    // Shows what arrived before bytes that are sent now, so the panes keep the order.
    void ShowReceivedFirst();
    void TakePending(std::size_t budget, std::vector<SSegment>& segments, bool& more);
    void WakeView();
    void StopWorker();
    // Starts the receive side on a port that just opened.
    void StartReceiving();
    void DeviceGone();
    void StopWaitingForDevice();

    CRadio& radio_;
    CTerminalView* view_ = nullptr;
    bool echoOff_ = false;
    bool portOpen_ = false;
    bool waitingForDevice_ = false;
    bool errorShown_ = false;
    int shownCount_ = 0;  // the count the status line shows
    CPaneText text_{PaneKind::Text};
    CPaneText hex_{PaneKind::Hex};
    PerformanceTimer activity_;

    // Half-typed byte of the hexadecimal pane.
    bool expectHigh_ = true;
    std::uint8_t pendingHigh_ = 0;

    // Shared with the worker. The counter and the bytes waiting to be shown change together,
    // so that Clear Screen drops exactly what it counted.
    mutable std::mutex mutex_;
    std::atomic<int> rxCount_{0};
    std::vector<SSegment> pending_;
    std::size_t pendingBytes_ = 0;
    bool monitorFailed_ = false;
    std::atomic<bool> wakePending_{false};
    std::atomic<int> cts_{-1};
    std::atomic<int> dsr_{-1};
    std::atomic<int> cd_{-1};

    std::mutex hookMutex_;
    ReceiveHook hook_;

    std::unique_ptr<CRunThread> worker_;
    std::atomic<bool> loopFinished_{true};
};
