// The PC's network cards for the "Network interface properties" box: addresses and masks
// from getifaddrs(), the gateway from the routing table (/proc/net/route), and the DHCP state
// from the lease files of systemd-networkd (/run/systemd/netif/leases/IFINDEX) or dhclient
// (/var/lib/dhcp/dhclient*.leases) where the system keeps them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct SNetworkCard {
    std::string name;  // the interface name, the card's description on this system
    std::string ipAddress;
    std::string mask;
    std::string gateway;
    bool dhcp = false;
    std::string dhcpServer;
};

inline constexpr const char* kNoNetworkCardsText = "No network cards found";

class CNetworkCards {
  public:
    // root: where /proc, /run and /var are looked for (tests give a folder of their own).
    explicit CNetworkCards(std::filesystem::path root = "/") : root_(std::move(root)) {}

    // The cards with an IPv4 address, the loopback interface left out.
    void Load();
    // Cards given directly (tests); gateways and DHCP are then read from the root.
    void SetCards(std::vector<SNetworkCard> cards);
    const std::vector<SNetworkCard>& Cards() const { return cards_; }
    // The first card, or the second when the first is a PPP link; -1 without cards.
    int DefaultSelection() const;
    // The properties text of a card, or the text for no cards at all.
    std::string PropertiesText(int index) const;

  private:
    void ReadGateways();
    void ReadDhcp();

    std::filesystem::path root_;
    std::vector<SNetworkCard> cards_;
};
