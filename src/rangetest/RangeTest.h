// The Range Test tab without its window: the settings of a run, its preparation (binary
// commands, RSSI command, read time-out), and the Loop Back, Tx and Rx runs on a worker
// thread, counting into the statistics and reporting through the view.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rangetest/ApiTxFrame.h"
#include "rangetest/RangeStats.h"
#include "rangetest/RangeTestView.h"
#include "serial/ThreadInterface.h"

class CRadio;
class CRunThread;

enum class RangeMode { LoopBack, Rx, Tx };

inline constexpr const char* kOpenPortFailedText = "Could not open Com Port";
inline constexpr const char* kBinaryNoticeText =
    "Temporarily enabling binary commands for Radio 1. Turning power off to radio will clear "
    "setting";
inline constexpr const char* kBinaryFailedText =
    "Unable to Enable Binary Cmd mode on Radio 1\r\nStopping test";
inline constexpr const char* kRssiFailedText =
    "Failed to get RSSI data for 10 packets.  Check modem configuration and try again.";
inline constexpr const char* kNoReceiveText =
    "Modem unable to receive data. Check modem and com port settings\r\nStopping test";
inline constexpr const char* kTimeoutText = "Timeout waiting for data\r\n";
inline constexpr const char* kOutOfOrderText = "RX out of order packet\r\n";
// "Stop at" with this number stops at the first bad packet instead.
inline constexpr std::uint32_t kStopAtFirstBad = 9991;

struct SRangeSettings {
    RangeMode mode = RangeMode::LoopBack;
    bool delayOn = false;
    std::uint32_t delayMinMs = 0;
    std::uint32_t delayMaxMs = 0;
    bool stopAtOn = false;
    std::uint32_t stopAt = 100;
    bool stopOnError = false;
    std::uint32_t receiveTimeoutMs = 1000;
    bool rssiEnabled = false;
};

// The test packet: the packet text in transparent mode, the transmit request in API mode.
struct SRangePacket {
    std::string text;
    SApiTxFrame frame;
};

// t x packet length + the data receive time-out, t = 10000 / baud rounded up (1 at least).
std::uint32_t ReadTimeoutMs(std::uint32_t baudRate, std::size_t packetLength,
                            std::uint32_t receiveTimeoutMs);

class CRangeTest : public CThreadInterface {
  public:
    CRangeTest(CRadio& radio, CRangeStats& stats);
    // Ends a run in progress and the worker.
    ~CRangeTest() override;
    CRangeTest(const CRangeTest&) = delete;
    CRangeTest& operator=(const CRangeTest&) = delete;

    void SetView(CRangeTestView* view) { view_ = view; }

    // Starts a run on the worker; false when one is running.
    bool Start(const SRangeSettings& settings, const SRangePacket& packet);
    // Asks the run to end; a read in progress gives up at once.
    void Stop();
    bool Running() const { return running_.load(); }
    // Ends a run and waits until the worker has finished it.
    void StopAndWait();
    std::uint32_t ReadTimeout() const { return readTimeoutMs_; }

    void Run() override;
    int Send(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written) override;

  private:
    struct SReply {
        std::string data;
        std::optional<std::uint8_t> rssi;
    };
    enum class StepResult { Good, Bad, Stopped };

    bool Prepare();
    bool PrepareRssi();
    void RunLoop();
    void Pause(std::uint32_t ms);
    StepResult LoopBackStep();
    StepResult TxStep();
    void RxStep();
    std::optional<SReply> ReadTransparentReply();
    std::optional<SReply> ReadApiReply();
    // A whole API frame (frame data, identifier first) within the read time-out.
    bool ReadApiFrame(std::vector<std::uint8_t>& frameData);
    // A numbered line of the Rx mode; empty when stopping.
    std::optional<std::uint32_t> ReadNumberedLine();
    bool SkipToCarriageReturn();
    void QueryRssi();
    // A port that failed (not a time-out) ends the run with the reason.
    void PortFailed(int error);
    bool Stopping() const { return stop_.load(); }
    void Output(const std::string& text, Colour colour);

    CRadio& radio_;
    CRangeStats& stats_;
    CRangeTestView* view_ = nullptr;
    std::unique_ptr<CRunThread> worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::mutex mutex_;  // the settings and packet handed to the worker
    SRangeSettings settings_;
    SRangePacket packet_;
    std::vector<std::uint8_t> wire_;  // what one Loop Back step writes
    std::vector<std::uint8_t> buffer_;
    std::uint32_t readTimeoutMs_ = 1000;
    int rssiFailures_ = 0;
    std::uint32_t txCounter_ = 0;
    bool firstPacket_ = false;
};
