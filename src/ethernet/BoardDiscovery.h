// Ethernet boards on the local network: discovery by a UDP broadcast query, and the IP-SETUP
// command that gives a board a new address. The broadcast address and the ports are settings,
// so that tests keep every datagram on the loopback network.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ethernet/TovoEInfo.h"

struct SDiscoverySettings {
    std::string broadcastAddress = "255.255.255.255";
    std::uint16_t boardPort = 30718;
    std::uint16_t localPort = 4393;  // 0: any free port
    std::uint32_t silenceMs = 1000;  // discovery ends after this long without a reply
};

// The defaults, or KORVANE_BOARD_NETWORK="ADDRESS[:PORT]" when it is set: the address the
// queries and commands are broadcast to, and the boards' port. Test runs point it at the
// loopback network so that no datagram leaves the machine.
SDiscoverySettings DiscoverySettingsFromEnvironment();

// Replies shorter than this carry no hardware address and are ignored.
inline constexpr std::size_t kMinReplySize = 30;
inline constexpr std::size_t kMaxReplySize = 260;

class CBoardDiscovery {
  public:
    explicit CBoardDiscovery(SDiscoverySettings settings = {}) : settings_(std::move(settings)) {}
    const SDiscoverySettings& Settings() const { return settings_; }

    // Marks every record not found, then asks the network and merges every reply: a record
    // with the sender's IP address is found and gets its hardware address, any other sender
    // is appended. Returns when the network has been silent for the silence time; pending
    // window events are dispatched meanwhile. False when the query could not be sent.
    bool Discover(std::vector<STovoEInfo>& records);
    // Sends IP-SETUP to the broadcast address; false when the datagram could not be built
    // or sent.
    bool ChangeIp(const std::string& newIp, const std::string& hardwareAddress);

    static std::array<std::uint8_t, 4> QueryDatagram();
    // The 20-byte command; nothing when the IP address is not dotted IPv4 text.
    static std::optional<std::array<std::uint8_t, 20>> IpSetupDatagram(
        const std::string& newIp, const std::string& hardwareAddress);
    // The hardware address of a reply ("0A-1B-..."); nothing for a reply too short to hold one.
    static std::optional<std::string> ReplyHardwareAddress(std::span<const std::uint8_t> reply);
    static void MergeReply(std::vector<STovoEInfo>& records, const std::string& ip,
                           const std::string& hardwareAddress);

  private:
    int OpenSocket() const;
    bool SendTo(int fd, std::span<const std::uint8_t> datagram) const;

    SDiscoverySettings settings_;
};
