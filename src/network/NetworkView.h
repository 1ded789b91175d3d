// The network view without its window: the port opened in API mode, discovery, the receive
// dispatcher, the node list, remote read and write of nodes, neighbour tables, settings,
// profiles and list files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/RemoteNodes.h"
#include "network/FramePool.h"
#include "network/NeighborTable.h"
#include "network/NodeList.h"
#include "network/OtaUpdate.h"
#include "serial/ThreadInterface.h"

class CRadio;

inline constexpr const char* kNeighborLogName = "ZigbeeNeighborList.txt";
inline constexpr std::uint32_t kDefaultResponseTimeoutMs = 6000;

// Awaited-reply markers.
enum AwaitedReply : int {
    kAwaitNothing = 0,
    kAwaitRemoteCommand = 2,
    kAwaitNeighbors = 6,
    kAwaitLoopBack = 18,
};

// What the window hears of the view besides list changes.
class CNetworkViewListener : public CNodeListListener {
  public:
    virtual void StatusChanged() {}
    virtual void TitleChanged() {}
    virtual void ProgressChanged(int) {}
    // Called on the receive thread: the window calls ProcessReceived on its own thread.
    virtual void ReceivedWaiting() {}
    // A discovery with a long time-out began: call CountdownTick once a second until false.
    virtual void CountdownStarted() {}
    virtual void UpdateColumnChanged() {}
    virtual void NeighborsChanged() {}
};

// The values of the "Settings" dialog.
struct SNetworkSettings {
    std::string panId;
    std::string scanChannels;
    std::string timeoutSeconds;
    bool encryption = false;
    std::string encryptionKey;
    bool remoteUpdates = false;
    std::string updaterAddress;
};

class CNetworkView : public CClassCallBack, public CRemoteNodes {
  public:
    // Loads a profile into a list of commands (the Modem Configuration tab does it).
    using ProfileLoader = std::function<bool(const std::filesystem::path& path, bool firstRow,
                                             std::vector<_ModemCommand>& commands)>;

    explicit CNetworkView(CRadio& radio, std::filesystem::path homeFolder);
    ~CNetworkView() override;
    CNetworkView(const CNetworkView&) = delete;
    CNetworkView& operator=(const CNetworkView&) = delete;

    void SetListener(CNetworkViewListener* listener);
    void SetBaseTitle(const std::string& title);
    // Module type codes and names, from the Modem Configuration tab.
    void SetModuleNames(std::map<std::string, std::string> names) {
        moduleNames_ = std::move(names);
    }
    void SetProfileLoader(ProfileLoader loader) { profileLoader_ = std::move(loader); }
    // Whether the window is shown: the tab's Read and Write go to the nodes only then.
    void SetVisible(bool visible) { visible_ = visible; }

    CNodeList& Nodes() { return nodes_; }
    const CNodeList& Nodes() const { return nodes_; }
    std::string Title() const;
    const std::string& Status() const { return status_; }

    // Port.
    bool TogglePort();
    bool OpenPort();
    void ClosePort();
    bool PortOpen() const { return portOpen_; }

    // Discovery.
    void Discover();
    // One second of the count-down; false once it is over.
    bool CountdownTick();
    int Countdown() const { return countdown_; }

    // Takes the records the receive thread queued and merges them (window thread).
    void ProcessReceived();
    void OnReceive() override;

    // Node list commands.
    int AddNode();
    void DeleteNode();
    void ClearList();
    void SelectAll() { nodes_.SelectAll(); }
    void SelectRouters() { nodes_.SelectType(kRouter); }
    void SelectEndDevices() { nodes_.SelectType(kEndDevice); }
    void EditAddress(int row, const std::string& text);
    void EditIdentifier(int row, const std::string& text);
    void SetProfile(int row, const std::string& profile);
    std::error_code SaveList(const std::filesystem::path& path) const;
    void LoadList(const std::filesystem::path& path);
    // One line per row for printing: address, identifier, type, short address.
    std::vector<std::string> PrintLines() const;

    // Remote operations.
    bool RemoteActive() const override { return visible_; }
    int SelectedNodeCount() const override;
    int ReadNodes(std::vector<_ModemCommand>& commands, bool stopAtFirstFailure) override;
    void WriteNodes(const std::vector<_ModemCommand>& commands) override;
    // The neighbour table of a node, kept for the map; false when it could not be fetched.
    bool RetrieveNeighbors(int row);
    const std::map<std::uint64_t, std::vector<_NeighborTableEntry>>& FetchedNeighbors() const {
        return fetched_;
    }

    // Settings.
    SNetworkSettings Settings() const;
    void ApplySettings(const SNetworkSettings& settings);
    std::uint32_t ResponseTimeout() const { return responseTimeoutMs_; }
    void SetResponseTimeout(std::uint32_t ms) { responseTimeoutMs_ = ms; }
    bool RemoteUpdates() const { return remoteUpdates_; }
    const std::vector<_ModemCommand>& SettingsCommands() const { return settingsCommands_; }
    const std::vector<std::string>& Profiles() const { return profiles_; }
    void ScanProfiles();
    const std::vector<std::string>& UpdaterChoices() const { return updaterChoices_; }

    // Over-the-air firmware update of the selected nodes, which a write runs while remote
    // firmware updates are enabled.
    COtaUpdate& OtaUpdate() { return ota_; }

    // Firmware-update status frames queued by the receive thread.
    CFramePool& FirmwareFrames() { return firmwarePool_; }

    // True while a remote operation runs: list changes wait for it to end.
    bool Busy() const { return busy_; }

    // Waits until the awaited reply came or the time-out passed, dispatching window events.
    bool WaitForReply(std::uint32_t timeoutMs);

  private:
    friend class COtaUpdate;

    struct SPendingRecord {
        std::vector<std::uint8_t> record;
        bool legacy = false;
        SMergeOptions options;
        bool announce = false;
    };
    // Marks a remote operation as running for as long as the scope lasts; the window hears
    // of both changes.
    void SetBusy(bool busy);
    class CBusyScope {
      public:
        explicit CBusyScope(CNetworkView& view) : view_(view) { view_.SetBusy(true); }
        ~CBusyScope() { view_.SetBusy(false); }
        CBusyScope(const CBusyScope&) = delete;
        CBusyScope& operator=(const CBusyScope&) = delete;

      private:
        CNetworkView& view_;
    };

    // Stops frame delivery to the view while the window thread talks to the local module.
    bool PauseDelivery();
    void ResumeDelivery(bool paused);
    class CPausedDelivery {
      public:
        explicit CPausedDelivery(CNetworkView& view) : view_(view), paused_(view.PauseDelivery()) {}
        ~CPausedDelivery() { view_.ResumeDelivery(paused_); }
        CPausedDelivery(const CPausedDelivery&) = delete;
        CPausedDelivery& operator=(const CPausedDelivery&) = delete;

      private:
        CNetworkView& view_;
        bool paused_;
    };

    void Dispatch(const std::vector<std::uint8_t>& frame, std::size_t length);
    // Receive thread: whether a reply from this source can be the awaited one (lock held).
    bool SourceMatches(std::uint64_t source) const;
    // Clears the marker (only when it is onlyIf, unless that is kAwaitNothing).
    void ClearAwaited(int onlyIf);
    // Sets what is awaited from which node before a request goes out.
    void Await(int marker, std::uint64_t serial, const std::string& command);
    int RowOf(const MeshNode* node) const;
    void FailRow(const MeshNode* node);
    // A node's read or write finished: white again unless it announced itself.
    void FinishRow(const MeshNode* node);
    void QueueRecord(SPendingRecord record);
    void SetStatus(const std::string& text);
    void RefreshCountStatus();
    void RefreshUpdaterChoices();
    void SetProgress(int row, int percent);
    // Sends a remote command and waits for its answer: 0 answered with status 0, 1 answered
    // with another status, -1 no answer.
    int RemoteExchange(const MeshNode& node, const _ModemCommand& command, bool withValue,
                       std::uint8_t frameId, std::string* reply);
    bool LocalCommand(const std::string& command, const std::optional<std::string>& value);
    bool LocalQuery(const std::string& command, std::string& reply, ValueFormat format);
    void WriteNeighborLog(const std::vector<_NeighborTableEntry>& entries) const;
    std::filesystem::path NetproFolder() const;
    // A "Profile" cell's file: the name after the profile folder, with either separator.
    std::filesystem::path ProfilePath(const std::string& name) const;

    CRadio& radio_;
    std::filesystem::path home_;
    CNodeList nodes_;
    // Read by the receive thread as well.
    std::atomic<CNetworkViewListener*> listener_{nullptr};
    std::string baseTitle_ = "Network";
    std::map<std::string, std::string> moduleNames_;
    ProfileLoader profileLoader_;
    bool visible_ = false;

    bool portOpen_ = false;
    bool savedApiMode_ = false;
    bool monitoring_ = false;
    bool legacyRecords_ = false;
    std::string status_;
    std::uint32_t responseTimeoutMs_ = kDefaultResponseTimeoutMs;
    int countdown_ = -1;
    bool busy_ = false;

    // Shared with the receive thread.
    std::atomic<int> awaited_{kAwaitNothing};
    std::atomic<bool> pausing_{false};
    std::mutex receivedMutex_;
    std::condition_variable replyArrived_;
    std::uint64_t awaitedSerial_ = 0;
    std::vector<SPendingRecord> received_;
    std::string awaitedCommand_;
    std::vector<std::uint8_t> remoteReply_;
    std::uint8_t remoteStatus_ = 0;
    CNeighborTable neighbors_;
    bool neighborsComplete_ = false;
    CFramePool firmwarePool_;

    std::map<std::uint64_t, std::vector<_NeighborTableEntry>> fetched_;
    bool remoteUpdates_ = false;
    std::string updaterAddress_;
    std::vector<_ModemCommand> settingsCommands_;
    std::vector<std::string> profiles_;
    std::vector<std::string> updaterChoices_;
    COtaUpdate ota_{*this};
};
