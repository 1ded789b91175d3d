// Over-the-air firmware update of the selected nodes of the network view: each target is
// reprogrammed page by page through an updater (a neighbour or the local module) that
// relays the bootloader traffic, end devices first, then routers, then the coordinator.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "network/MeshNode.h"
#include "network/OtaFirmwareFile.h"

class CNetworkView;
class CFlashPage;

inline constexpr const char* kUpdateTimeLogName = "updatetime.txt";

class COtaUpdate {
  public:
    // The firmware file of a node: for its profile (a path), or with an empty path for the
    // modem type chosen in the Modem Configuration tab.
    using FirmwareLocator = std::function<SOtaFirmware(const std::filesystem::path& profile)>;

    static constexpr std::uint16_t kPageSize = 64;
    static constexpr std::uint16_t kLocalCluster = 0x71FE;
    static constexpr std::uint16_t kRemoteCluster = 0x71FF;
    static constexpr std::uint8_t kAck = 0x06;
    static constexpr std::uint8_t kQueryResponse = 0x52;
    static constexpr std::uint8_t kRefusal = 0x40;
    static constexpr int kMaxResends = 4;
    // Attempts per node: a target that keeps failing after recoveries is given up.
    static constexpr int kMaxAttempts = 5;

    explicit COtaUpdate(CNetworkView& view);

    void SetFirmwareLocator(FirmwareLocator locator) { locator_ = std::move(locator); }
    // The one setting that shortens the procedure's fixed waits (60 s before a recovery after
    // partial progress, 5000/4000/3000 ms around activation, 750 ms after setting an
    // updater's destination): the percentage of each that is waited. 100 in the product;
    // tests lower it. Waits for replies still end as soon as the reply comes.
    void SetFixedWaitPercent(int percent) { waitPercent_ = percent < 0 ? 0 : percent; }
    int FixedWaitPercent() const { return waitPercent_; }

    // Updates every selected node; one run at a time, on the window's thread.
    void Run();
    bool Running() const { return running_; }
    // Stops the run at the next page boundary (or before the next node). The node being
    // written is left with a message saying what state it is in.
    void RequestCancel() { cancel_ = true; }
    bool CancelRequested() const { return cancel_; }

  private:
    struct SUpdater {
        const MeshNode* node = nullptr;
        std::uint64_t serial = 0;
        std::uint32_t serialHigh = 0;
        std::uint32_t serialLow = 0;
        std::uint16_t address16 = kNoParent;
        bool local = false;
        bool destinationChanged = false;
        std::string savedLow;
        std::string savedHigh;
    };
    enum class Wait { Matched, Refused, TimedOut };
    enum class Outcome { Next, Cancelled };

    bool ReadLocalIdentity();
    Outcome UpdateNode(MeshNode& target);
    bool LoadImage(MeshNode& target, CFlashPage& image);
    bool ChooseUpdater(MeshNode& target, SUpdater& updater);
    bool FindNeighborUpdater(MeshNode& target, SUpdater& updater);
    SUpdater UpdaterOf(const MeshNode& node) const;
    bool SetTargetAddress(SUpdater& updater, const MeshNode& target);
    void RestoreDestination(SUpdater& updater);
    bool LinkTest(std::uint64_t serial, std::uint16_t address16);
    // A remote command and its reply: the command status, or -1 when none came in time.
    int RemoteCommand(std::uint64_t serial, std::uint16_t address16, const std::string& command,
                      const std::string* value, std::uint8_t frameId, std::uint32_t boundMs,
                      std::string* reply = nullptr);
    void SendBootloader(const SUpdater& updater, const std::vector<std::uint8_t>& payload);
    Wait WaitForStatus(std::uint8_t type, std::uint8_t block);
    bool WaitForAnyStatus();
    // Waits a fixed part of the procedure, scaled by the wait setting.
    void Pause(std::uint32_t ms, bool dispatch);
    std::uint32_t Scaled(std::uint32_t ms) const;
    void Message(const std::string& text, const std::string& caption);
    void FailTarget(const MeshNode& target);
    void AppendLog(const std::string& line);

    CNetworkView& view_;
    FirmwareLocator locator_;
    int waitPercent_ = 100;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    std::uint64_t localSerial_ = 0;
    std::uint16_t localAddress_ = kNoParent;
    std::chrono::steady_clock::time_point logTimer_;
};
