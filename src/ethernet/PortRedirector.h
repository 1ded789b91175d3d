// The redirected COM ports: the port table loaded from and applied to the redirector's keys
// in the registry store, with the changes queued on the sub-tab until "Apply". On Linux a
// redirected port is opened by the program itself as "tcp:IP:PORT" from its service value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ethernet/RegistryStore.h"
#include "ethernet/TovoEInfo.h"

inline constexpr const char* kRedirectorKey =
    "HKEY_LOCAL_MACHINE\\software\\lantronix\\redirector\\1.0";
inline constexpr const char* kRedirectorServiceKey =
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Ltxred";
// The board's serial service port, as the service value names it.
inline constexpr const char* kServicePortSuffix = ":3001";
inline constexpr const char* kRedirectorFileName = "redirector.ini";

inline constexpr const char* kRebootText =
    "You have added or deleted a redirected com port.\r\n\r\nYou must reboot for change to take "
    "effect";
inline constexpr const char* kDeleteLastText =
    "Unable to delete last Ethernet Com Port.\r\n\r\nYou must have at least one Ethernet Com "
    "Port defined.";
inline constexpr const char* kDiscardText =
    "You have made changes to your redirected com port setup.\r\nAre you sure you want to "
    "discard changes?";
inline constexpr const char* kStoreFailedText = "Unable to Open software key";
inline constexpr const char* kSavedWaitingText =
    "Saved changes.\r\n\r\nWaiting for Ethernet RF Modem to reboot ";
inline constexpr const char* kNewInstallText =
    "Ethernet Com Port Redirector has been installed on this PC.\r\n\r\nA com port was setup for "
    "redirection and requires an IP address to be assigned to it.\r\n\r\nEnsure Ethernet RF "
    "Modems are connected to the network and have been turned on.\r\nThe next dialog box will "
    "display all Ethernet RF Modems discovered.";

struct SRedirectorOptions {
    std::uint32_t timeoutReconnect = 0;
    std::uint32_t serverReconnect = 0;
    std::uint32_t inbandListen = 0;
    std::uint32_t forceV2Protocol = 0;
    std::uint32_t connectionTimeout = 7;  // 1 to 100
};

class CPortRedirector {
  public:
    using IpSetupSender = std::function<void(const std::string& ip, const std::string& mac)>;

    explicit CPortRedirector(std::filesystem::path storeFile);

    // Empties the table and reads the redirected ports from the store.
    void Load();
    std::vector<STovoEInfo>& Records() { return records_; }
    const std::vector<STovoEInfo>& Records() const { return records_; }
    // Indexes of the records that are redirected ports, in table order.
    std::vector<std::size_t> PortIndexes() const;
    std::uint32_t NewInstall() const { return newInstall_; }
    // Sets "newInstall" to 0 in the store.
    void ClearNewInstall();

    bool HasPendingChanges() const { return modified_; }
    void QueueNew(const std::string& comPort, const std::string& ip);
    // Refused with its message when it is the last port that is not queued for deletion.
    bool QueueDelete(std::size_t index);
    void SetPendingIp(std::size_t index, const std::string& ip);
    SRedirectorOptions Options(std::size_t index) const;
    void SetOptions(std::size_t index, const SRedirectorOptions& options);
    // COM port names not used by a redirected port, lowest first, at most count of them.
    std::vector<std::string> FreeComPorts(std::size_t count) const;

    // Writes the whole configuration; false when the store could not be written.
    bool Apply();
    // Asks first when changes are pending; false when the user keeps them.
    bool Discard();

    static std::string StatusText(const STovoEInfo& record);
    // "tcp:IP:3001" for a service value "IP:IP:3001"; empty without an address.
    static std::string ServicePortName(const std::string& serviceValue);
    // PC Settings list entries of the ports in the store, "Ethernet Com Port COM3 (tcp:...)".
    static std::vector<std::string> PortListEntries(const std::filesystem::path& storeFile);

    void SetIpSetupSender(IpSetupSender sender) { ipSetup_ = std::move(sender); }
    void SetPortsChangedCallback(std::function<void()> callback) {
        portsChanged_ = std::move(callback);
    }
    // How long the boards are given to reboot after an IP change (ms).
    void SetRebootWaitMs(std::uint32_t ms) { rebootWaitMs_ = ms; }

  private:
    void WriteRecord(const STovoEInfo& record, std::uint32_t& numPorts);
    void WaitForReboot();

    CRegistryStore store_;
    std::vector<STovoEInfo> records_;
    std::uint32_t newInstall_ = 0;
    bool modified_ = false;
    IpSetupSender ipSetup_;
    std::function<void()> portsChanged_;
    std::uint32_t rebootWaitMs_ = 12000;
};
