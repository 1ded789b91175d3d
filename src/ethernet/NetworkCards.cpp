// Network card properties from getifaddrs(), the routing table and DHCP lease files.
#include "ethernet/NetworkCards.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>

#include "common/Text.h"

namespace {

std::string Dotted(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET)
        return "0.0.0.0";
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
    return text;
}

// The value after "KEY=" in a lease file of systemd-networkd.
std::string NetworkdValue(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    // Only the first line that starts with "KEY=" counts; a missing file or key gives an empty
    // string, which ReadDhcp takes as no DHCP.
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// The server of the last lease for the interface in a dhclient lease file.
std::string DhclientServer(const std::filesystem::path& file, const std::string& interface) {
    std::ifstream in(file);
    std::string line, server, leaseServer, leaseInterface;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        // A new lease block starts empty, so a server from an earlier block for another interface
        // cannot carry over.
        if (first == "lease") {
            leaseServer.clear();
            leaseInterface.clear();
        } else if (first == "interface") {
            leaseInterface = second;
        } else if (first == "option" && second == "dhcp-server-identifier") {
            leaseServer = third;
        } else if (first == "}") {
            std::erase(leaseInterface, '"');
            std::erase(leaseInterface, ';');
            std::erase(leaseServer, ';');
            if (leaseInterface == interface && !leaseServer.empty())
                server = leaseServer;
        }
    }
    return server;
}

}  // namespace

void CNetworkCards::Load() {
    cards_.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        // Entries without an address or with a non-IPv4 family are skipped, so an interface
        // appears once per IPv4 address it has.
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
                continue;
            SNetworkCard card;
            card.name = a->ifa_name;
            card.ipAddress = Dotted(a->ifa_addr);
            card.mask = Dotted(a->ifa_netmask);
            cards_.push_back(card);
        }
        ::freeifaddrs(list);
    }
    // Gateways and DHCP are read after the card list is complete, because both fill fields of
    // existing cards by name.
    ReadGateways();
    ReadDhcp();
}

void CNetworkCards::SetCards(std::vector<SNetworkCard> cards) {
    cards_ = std::move(cards);
    ReadGateways();
    ReadDhcp();
}

// A card that already has a gateway, for example one given through SetCards, keeps it; only the
// first default route per interface fills an empty gateway.
void CNetworkCards::ReadGateways() {
    std::ifstream in(root_ / "proc/net/route");
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway;
        fields >> interface >> destination >> gateway;
        // Only default routes (destination all zero) with a full eight-digit gateway are used;
        // other routes and short fields are skipped.
        if (destination != "00000000" || gateway.size() != 8)
            continue;
        // The table holds the address as the kernel stores it: network order read as a
        // number on this machine.
        in_addr address{};
        // On a little-endian machine the field 0100A8C0 becomes the number 0x0100A8C0, which lies
        // in memory as C0 A8 00 01 and prints as 192.168.0.1.
        address.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        for (SNetworkCard& card : cards_)
            if (card.name == interface && card.gateway.empty())
                card.gateway = text;
    }
    // Cards with no default route still show a value in the properties text.
    for (SNetworkCard& card : cards_)
        if (card.gateway.empty())
            card.gateway = "0.0.0.0";
}

void CNetworkCards::ReadDhcp() {
    std::error_code error;
    // The error_code overloads keep a missing or unreadable lease folder from throwing; the check
    // then simply fails.
    for (SNetworkCard& card : cards_) {
        const unsigned index = ::if_nametoindex(card.name.c_str());
        const auto networkd = root_ / "run/systemd/netif/leases" / std::to_string(index);
        std::string server;
        // if_nametoindex returns 0 for a name the system does not know, such as a test card, and
        // then the networkd lease is not looked up.
        if (index != 0 && std::filesystem::exists(networkd, error))
            server = NetworkdValue(networkd, "SERVER_ADDRESS");
        const auto dhclient = root_ / "var/lib/dhcp";
        // dhclient files are searched only when networkd gave no server. With several matching
        // files, a later non-empty result replaces an earlier one in directory order.
        if (server.empty() && std::filesystem::is_directory(dhclient, error))
            for (const auto& entry : std::filesystem::directory_iterator(dhclient, error)) {
                const std::string file = entry.path().filename().string();
                // The size check keeps substr in range; "dhclient.leases" and
                // "dhclient-eth0.leases" both match.
                if (file.rfind("dhclient", 0) == 0 && file.size() > 7 &&
                    file.substr(file.size() - 7) == ".leases")
                    if (std::string s = DhclientServer(entry.path(), card.name); !s.empty())
                        server = s;
            }
        card.dhcp = !server.empty();
        card.dhcpServer = server;
    }
}

int CNetworkCards::DefaultSelection() const {
    if (cards_.empty())
        return -1;
    // A "ppp" link is passed over only when another card exists; a lone PPP card is still chosen.
    if (cards_.size() > 1 && cards_[0].name.rfind("ppp", 0) == 0)
        return 1;
    return 0;
}

std::string CNetworkCards::PropertiesText(int index) const {
    // Out-of-range indexes, including the -1 from DefaultSelection, give the no-cards text.
    if (index < 0 || static_cast<std::size_t>(index) >= cards_.size())
        return kNoNetworkCardsText;
    const SNetworkCard& c = cards_[static_cast<std::size_t>(index)];
    std::string text = Format("IP Address: \t%s\n", c.ipAddress.c_str()) +
                       Format("IP Mask: \t%s\n", c.mask.c_str()) +
                       Format("Gateway: \t%s\n", c.gateway.c_str());
    if (c.dhcp)
        text += "DHCP Enabled: Yes\n" + Format("DHCP Server: \t%s\n", c.dhcpServer.c_str());
    else
        text += "DHCP Enabled: No\n";
    return text;
}
