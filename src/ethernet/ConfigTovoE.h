// The "Network Interface" page of the PC Settings tab without its window: the redirected
// ports and the boards found on the network, the texts of its list and buttons, the IP change
// with its confirmation and waiting window, the network cards, and the discovery tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ethernet/BoardDiscovery.h"
#include "ethernet/NetworkCards.h"
#include "ethernet/PortRedirector.h"

inline constexpr const char* kConfirmIpChangeText =
    "Are you sure you want to change the IP address ?";
inline constexpr const char* kConfirmIpChangeCaption = "Confirm IP address change";
inline constexpr const char* kWaitingForRebootText = "Waiting for JIG-E to reboot ";
inline constexpr const char* kChangeIpIntroText =
    "This dialog box will change the IP address of the Ethernet Modem.";
inline constexpr const char* kHardwareAddressMask =
    "[0-F a-f][0-F a-f]-[0-F a-f][0-F a-f]-[0-F a-f][0-F a-f]-[0-F a-f][0-F a-f]-[0-F a-f][0-F "
    "a-f]-[0-F a-f][0-F a-f]";
inline constexpr const char* kDiscoveryToolName = "scoutle";
inline constexpr const char* kNoDevicesText = "No devices found";

struct STovoERow {
    std::size_t record = 0;
    std::string comPort;
    std::string ipAddress;
    std::string hardwareAddress;
    std::string status;
};

class CConfigTovoE {
  public:
    explicit CConfigTovoE(std::filesystem::path storeFile, SDiscoverySettings discovery = {});

    // The page starts: ports from the store, a discovery, the network cards.
    void Start();
    void Discover();

    CPortRedirector& Redirector() { return redirector_; }
    CBoardDiscovery& Discovery() { return discovery_; }
    CNetworkCards& Cards() { return cards_; }

    // The list shows the redirected ports.
    std::vector<STovoERow> Rows() const;
    // The boards found by the last discovery.
    std::vector<STovoEInfo> Boards() const;
    // The new-port button's caption for the selected row (-1: none).
    std::string NewPortButtonText(int row) const;

    // Whether "OK" of the "Change IP" dialog may be pressed: twelve hexadecimal figures of
    // hardware address and a dotted IPv4 address above "0.0.0.0".
    static bool ChangeIpAllowed(const std::string& hardwareFigures, const std::string& ip);
    // Asks, sends IP-SETUP, waits for the board to reboot, and reloads the page; false when
    // the user said no or the command could not be sent.
    bool ChangeIp(const std::string& newIp, const std::string& hardwareAddress);

    // The separate discovery tool: found on the PATH or in the home folder.
    std::filesystem::path DiscoveryTool() const;
    bool StartDiscoveryTool() const;
    void SetToolFolder(std::filesystem::path folder) { toolFolder_ = std::move(folder); }

    // How long a board is given to reboot after "Change IP" (ms).
    void SetChangeIpWaitMs(std::uint32_t ms) { changeIpWaitMs_ = ms; }

  private:
    CPortRedirector redirector_;
    CBoardDiscovery discovery_;
    CNetworkCards cards_;
    std::filesystem::path toolFolder_;
    std::uint32_t changeIpWaitMs_ = 11000;
};
