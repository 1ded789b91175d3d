// Network card properties: the routing table and DHCP lease files of a folder made for the
// test, and the cards of this machine.
#include "ethernet/NetworkCards.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

// Only the name, address and mask are set; the gateway and DHCP details come from the folder's
// files.
SNetworkCard Card(const std::string& name, const std::string& ip, const std::string& mask) {
    SNetworkCard c;
    c.name = name;
    c.ipAddress = ip;
    c.mask = mask;
    return c;
}

TEST(NetworkCards, GatewayAndDhcpFromTheSystemFiles) {
    CTempFolder root;
    std::filesystem::create_directories(root / "proc/net");
    std::filesystem::create_directories(root / "var/lib/dhcp");
    std::filesystem::create_directories(root / "run/systemd/netif/leases");
    // 192.168.1.1 as the kernel writes it on this machine.
    in_addr gateway{};
    ::inet_pton(AF_INET, "192.168.1.1", &gateway);
    // Eight hex digits plus the terminating zero. Printing s_addr as one number writes the address
    // in this machine's byte order, as the kernel's table does.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", gateway.s_addr);
    root.WriteFile("proc/net/route",
                   "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                   "eth9\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                   "eth9\t00000000\t" +
                       std::string(hex) + "\t0003\t0\t0\t0\t00000000\n");
    root.WriteFile(
        "var/lib/dhcp/dhclient.leases",
        "lease {\n  interface \"eth9\";\n  option dhcp-server-identifier 10.0.0.1;\n}\n"
        "lease {\n  interface \"eth9\";\n  option dhcp-server-identifier 10.0.0.2;\n}\n"
        "lease {\n  interface \"eth7\";\n  option dhcp-server-identifier 10.0.0.3;\n}\n");
    // The loopback interface has index 1 everywhere; its lease file is the test's own.
    root.WriteFile("run/systemd/netif/leases/1", "ADDRESS=127.0.0.1\nSERVER_ADDRESS=10.9.9.9\n");

    CNetworkCards cards(root.Path());
    cards.SetCards({Card("ppp0", "10.64.0.2", "255.255.255.255"),
                    Card("eth9", "192.168.1.20", "255.255.255.0"),
                    Card("lo", "127.0.0.1", "255.0.0.0")});
    EXPECT_EQ(cards.DefaultSelection(), 1);  // a PPP link first: the second card
    EXPECT_EQ(cards.PropertiesText(1),
              "IP Address: \t192.168.1.20\nIP Mask: \t255.255.255.0\nGateway: \t192.168.1.1\n"
              "DHCP Enabled: Yes\nDHCP Server: \t10.0.0.2\n");
    EXPECT_EQ(cards.PropertiesText(0),
              "IP Address: \t10.64.0.2\nIP Mask: \t255.255.255.255\nGateway: \t0.0.0.0\n"
              "DHCP Enabled: No\n");
    EXPECT_NE(cards.PropertiesText(2).find("DHCP Server: \t10.9.9.9\n"), std::string::npos);

    // With no cards, the selection is -1, and that index gives the "not found" text.
    cards.SetCards({});
    EXPECT_EQ(cards.DefaultSelection(), -1);
    EXPECT_EQ(cards.PropertiesText(-1), "No network cards found");
}

// Every card on this machine must carry a valid IPv4 address, and loopback must not be listed. The
// loop may run zero times.
TEST(NetworkCards, ThisMachinesCardsHaveAddresses) {
    CNetworkCards cards;
    cards.Load();
    for (const SNetworkCard& c : cards.Cards()) {
        in_addr a{};
        EXPECT_EQ(::inet_pton(AF_INET, c.ipAddress.c_str(), &a), 1) << c.name;
        EXPECT_NE(c.name, "lo");
    }
}

}  // namespace
