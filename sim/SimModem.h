// The simulated radio modem: escape into AT command mode, API frames, binary commands, its
// bootloader, paced output, faults and a record of the line; thread-safe, with its own timer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serial/PortSettings.h"
#include "sim/ApiFrameReader.h"
#include "sim/EscapeDetector.h"
#include "sim/ParamStore.h"
#include "sim/SimBootloader.h"
#include "sim/SimClock.h"
#include "sim/SimConfig.h"
#include "sim/SimEmberBootloader.h"
#include "sim/SimFlash.h"
#include "sim/SimMesh.h"
#include "sim/SimRecord.h"
#include "sim/SimRemoteLink.h"
#include "sim/UartLine.h"

enum class SimMode { Transparent, Api, Command, Bootloader };

// What the far end of the radio link does with the data the host sends in transparent mode:
// takes it and says nothing (the default), sends it straight back, or answers as a test
// scripts it.
enum class SimDataMode { Silent, Echo, Scripted };

// What drives CTS, DSR and CD: the modem itself (the default), the host's RTS and DTR through
// a null-modem cable (RTS to CTS, DTR to DSR and CD), or a test.
enum class SimLineModel { Modem, NullModem, Manual };

// Which values a parameter access means. Queried is what a query answers: the pending value
// if a set has not been applied yet, else the current one; setting it is a host's set.
enum class ParamLayer { Stored, Current, Queried };

// Binary commands (RTS held inactive, byte with bit 7 set, code = byte & 0x7F). Each known
// code toggles CTS as acknowledgement; raising RTS again brings CTS back to active.
constexpr std::uint8_t kBinaryRssi = 0x36;        // answers RSSI (-dBm) as 2 bytes, low first
constexpr std::uint8_t kBinaryRssiScaled = 0x1C;  // answers RSSI in quarter dB, low first

class CSimModem {
  public:
    using OutputSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

    explicit CSimModem(SSimConfig config = {});
    ~CSimModem();
    CSimModem(const CSimModem&) = delete;
    CSimModem& operator=(const CSimModem&) = delete;

    // The host side of the line. One host at a time: false when one is connected already.
    // The sink gets the modem's output as it leaves the UART, on the modem's thread.
    bool Connect(OutputSink sink);
    void Disconnect();
    bool Connected() const;
    // Bytes from the host with the time they arrived.
    void Receive(const std::uint8_t* bytes, std::size_t count, SimTime arrival = SimClock::now());
    void Receive(std::string_view bytes, SimTime arrival = SimClock::now());

    // Host line state, as far as the link can carry it (the in-process backend can).
    void SetHostFraming(const SPortSettings& settings);
    void ClearHostFraming();
    void SetRts(bool active);
    void SetDtr(bool active);
    void SetBreak(bool on);
    bool BreakActive() const;
    // kStatusCts | kStatusDsr | kStatusCd as seen by the host.
    unsigned LineStatus() const;
    void SetLineModel(SimLineModel model);
    // Sets the lines the host sees (kStatusCts | kStatusDsr | kStatusCd) and keeps them so.
    void SetManualLines(unsigned status);

    // Transparent data. The responder of the scripted mode gets each run of data bytes as it
    // arrives, under the modem's lock (it must not call the modem), and what it returns goes
    // back to the host after the reply latency.
    void SetDataMode(SimDataMode mode);
    void SetDataResponder(std::function<std::string(const std::string& data)> responder);
    // Data from the far end: sent to the host at the line rate.
    void SendData(std::string_view bytes);
    // A far modem that loops its serial data back over the given link (nullptr: none). It
    // answers transparent data, and in API mode transmit requests (0x00, 0x01) with a
    // transmit status (0x89) and the echo as a receive frame (0x80, 0x81) with its RSSI.
    // The attached modem's RSSI (ATDB, binary command) follows the last packet received.
    void SetRemoteLink(std::shared_ptr<CSimRemoteLink> link);

    // Power: off drops everything in flight; on loads the stored values. Powering up while
    // the host holds a break puts the modem into command mode at once, announced by "OK\r"
    // at its line rate. Reset() is the reset switch: off, then on.
    void PowerOff();
    void PowerOn();
    void Reset();
    bool Powered() const;

    SimMode Mode() const;
    // The modem's line rate in baud (from BD).
    std::uint32_t LineRate() const;

    std::optional<SParamValue> Value(ParamLayer layer, std::string_view name) const;
    // False for an unknown name, a value out of range, or a stored value of a read-only one.
    bool SetValue(ParamLayer layer, std::string_view name, const SParamValue& value);
    ParamValues StoredValues() const;
    // Fills non-volatile memory (as from a state file); Reset() brings the values into
    // effect. Returns the names that were unknown or out of range and so ignored.
    std::vector<std::string> LoadStoredValues(const ParamValues& values);
    // Called after every store (ATWR), outside the modem's lock.
    void SetStoreHandler(std::function<void(const ParamValues&)> handler);
    void SetRssi(std::uint8_t rssi);

    // Fault injection. Faults apply to the next replies of any kind (AT, escape OK, API);
    // the commands themselves are still carried out.
    void SilenceNextReplies(int count);
    void GarbleNextReply(std::string garbage = "#$%\r");
    void CorruptNextApiChecksum();
    // Sets of a refused parameter answer ERROR (API status 3); queries still work.
    void RefuseParameter(std::string_view name, bool refuse = true);
    void SetEscapeSequenceEnabled(bool enabled);
    void SetEcho(bool echo);
    void SetPacing(bool pacing);
    void SetReplyLatency(std::chrono::milliseconds latency);

    // Bootloader (SimModemBoot.cpp). The application enters it on "AT%P" with the access
    // code, and a modem starts into it when the host holds a break with DTR active and RTS
    // inactive as it starts (ATFR, Reset()), or when its flash holds no whole image.
    // Programming replaces the flash; the application then reports the image's version word.

    // As if the application jumped into its bootloader; false when the modem has none.
    bool EnterBootloader();
    // The flash pages written since the last erase, by page number.
    sim::CSimFlash::Pages FlashPages() const;
    std::vector<std::uint8_t> ReadFlash(std::uint32_t address, std::size_t count) const;
    // The version word of the image in flash (what ATVR answers once it runs).
    std::uint16_t FlashVersion() const;
    // Whether the flash holds a whole image (not after an erase until the image is checked).
    bool ApplicationValid() const;
    // Faults of the own bootloader's page packets, the Ember receiver's blocks and the own
    // bootloader's image check; each applies to the next ones, after those queued before.
    void FailNextPages(SimPageFault fault, int count);
    void FailNextBlocks(SimBlockFault fault, int count);
    void FailNextImageCheck();
    // The bootloader hears the host but answers nothing.
    void SilenceBootloader(bool silent);

    // A mesh behind the modem: in API mode it answers discovery, remote commands and
    // explicit frames (SimMesh.h).
    void AttachMesh(std::shared_ptr<CSimMesh> mesh);

    CSimRecord& Record() { return record_; }
    const CSimRecord& Record() const { return record_; }

  private:
    struct SOutByte {
        std::uint8_t byte;
        SimTime due;
        bool carried;  // on outLine_ to a host at another rate, not delivered as it is
    };
    enum ApiStatus : std::uint8_t {
        kApiOk = 0,
        kApiError = 1,
        kApiBadCommand = 2,
        kApiBadParameter = 3
    };

    void WorkerBody();
    void ProcessByte(std::uint8_t byte, SimTime arrival, std::string& radioData);
    void Settle(const SEscapeOutcome& outcome, SimTime when, std::string& radioData);
    void DataByte(std::uint8_t byte, std::string& radioData);
    // Records data bytes that went out over the radio and lets the far end answer them.
    void RadioDataSent(const std::string& radioData);
    void EnterCommandMode(SimTime when, const std::string& cause);
    void LeaveCommandMode(const std::string& cause);
    void CommandByte(std::uint8_t byte, SimTime arrival);
    void BinaryCommand(std::uint8_t code);

    // Reply text for one AT command line (SimModemAt.cpp); leaving is set by ATCN.
    std::string ExecuteAt(const std::string& line, bool& leave);
    std::string SetOrQueryAt(const std::string& name, const std::string& value);
    // One API frame (SimModemApi.cpp).
    void ExecuteApiFrame(const std::vector<std::uint8_t>& data);
    // A transmit request to the far modem of the remote link.
    void TransmitOverLink(const std::vector<std::uint8_t>& data);
    ApiStatus ExecuteApi(const std::string& name, const std::vector<std::uint8_t>& value,
                         bool queue, std::vector<std::uint8_t>& answer);

    void ApplyPending();
    void SendMeshFrames(SimTime now);
    void StoreValues();
    void RefreshSettings();
    void UpdateLineRate();
    // Sends a reply through the fault injection; returns what happened to it ("" if sent).
    std::string Reply(std::string bytes);
    void Enqueue(const std::string& bytes, SimDuration delay);
    // The modem's own framing: its line rate, the host's format (8N1 while unknown).
    SPortSettings ModemFraming() const;
    bool RatesDiffer() const;
    sim::CUartLine::Tick LineTick(SimTime t) const;
    SimDuration GuardTime() const { return guardTime_; }
    SimDuration CommandTimeout() const;
    void AddEvent(SimEventKind kind, std::string text, std::string reply = {},
                  std::string detail = {});
    void NotifyStored();

    // Bootloader hooks (SimModemBoot.cpp).
    class CLoaderPort;
    void CreateLoaders();
    void PowerOffLocked();
    void PowerOnLocked(SimTime now);
    // Handles %P and FR; false for other names.
    bool ExecuteBootAt(const std::string& name, const std::string& value, std::string& reply);
    // Wi-Fi commands (SimModemWifi.cpp); false for other names.
    bool ExecuteWifiAt(const std::string& name, const std::string& value, std::string& reply);
    std::string AssociationIndication(SimTime now) const;
    std::uint32_t AccessCode() const;
    void AfterReply(SimTime now);
    void EnterLoader(SimTime now, const std::string& cause);
    void StartApplication(SimTime now);
    void LoaderInput(std::uint8_t byte, SimTime arrival);
    void LoaderSend(const std::string& bytes);
    // Carries out the restart, rate change, application start and loader input that are due.
    void RunDueBootSteps(SimTime now);
    void ConsiderBootDeadlines(const std::function<void(std::optional<SimTime>)>& consider) const;
    void SetVersionFromFlash();

    SSimConfig config_;
    CSimRecord record_;
    // Wi-Fi state: joined, or joining since the time given.
    bool wifiAssociated_ = false;
    std::optional<SimTime> joinStart_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;

    CParamStore store_;
    CEscapeDetector detector_;
    sim::CApiFrameReader frameReader_;
    bool powered_ = false;
    bool commandMode_ = false;
    std::string commandLine_;
    std::optional<SimTime> commandDeadline_;
    std::uint64_t apiMode_ = 0;
    SimDuration guardTime_{};
    std::uint8_t commandChar_ = '+';
    std::uint64_t commandTimeoutUnits_ = 0x64;
    std::uint32_t lineRate_ = 9600;
    std::uint8_t rssi_ = 0;

    std::optional<SPortSettings> hostFraming_;
    bool mismatchReported_ = false;
    bool rts_ = true;
    bool dtr_ = true;
    bool break_ = false;
    SimTime breakSince_{};
    bool cts_ = true;
    SimLineModel lineModel_ = SimLineModel::Modem;
    unsigned manualLines_ = 0;
    SimDataMode dataMode_ = SimDataMode::Silent;
    std::function<std::string(const std::string&)> responder_;
    std::shared_ptr<CSimRemoteLink> remote_;

    std::deque<SOutByte> output_;
    SimTime lineFreeAt_{};
    // Output to a host at another rate, bit by bit; time on it counts from outOrigin_.
    std::optional<sim::CUartLine> outLine_;
    SimTime outOrigin_{};

    int silentReplies_ = 0;
    std::optional<std::string> garbage_;
    bool corruptChecksum_ = false;
    std::set<std::string> refused_;
    bool escapeEnabled_ = true;
    bool echo_ = false;
    bool pacing_ = true;
    SimDuration latency_{};

    std::shared_ptr<CSimMesh> mesh_;

    std::function<void(const ParamValues&)> storeHandler_;
    std::optional<ParamValues> storedToNotify_;

    sim::CSimFlash flash_;
    bool appValid_ = true;
    std::unique_ptr<sim::ISimLoaderPort> loaderPort_;
    std::unique_ptr<sim::CSimBootloader> ownLoader_;
    std::unique_ptr<sim::CSimEmberBootloader> emberLoader_;
    sim::CSimLoader* loader_ = nullptr;  // the running bootloader; none while the application runs
    bool bootSilent_ = false;
    bool enterLoaderAfterReply_ = false;
    bool restartAfterReply_ = false;
    std::optional<SimTime> restartAt_;
    std::optional<std::pair<SimTime, std::uint32_t>> rateChange_;
    std::optional<SimTime> applicationAt_;
    // Host bytes on their way through the bootloader's UART, each due at the end of its
    // character time when pacing.
    std::deque<STimedByte> loaderInput_;
    SimTime inputFreeAt_{};

    mutable std::mutex sinkMutex_;
    OutputSink sink_;

    std::thread worker_;
};
