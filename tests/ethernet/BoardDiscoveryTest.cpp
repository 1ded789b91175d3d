// Discovery of Ethernet boards and IP-SETUP against simulated boards on the loopback network
// (each board answers from its own 127.0.0.x address), and the datagrams byte by byte.
#include "ethernet/BoardDiscovery.h"

#include <gtest/gtest.h>

#include "ethernet/ConfigTovoE.h"
#include "serial/PerformanceTimer.h"
#include "sim/SimBoardNetwork.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace {

TEST(BoardDatagrams, IpSetupCarriesTheMacTailAndTheAddress) {
    auto d = CBoardDiscovery::IpSetupDatagram("192.168.1.10", "00-20-4A-12-34-56");
    ASSERT_TRUE(d);
    const std::array<std::uint8_t, 20> expected{0x00, 0x00, 0x00, 0xFC, 'I',  'P',  '-',
                                                'S',  'E',  'T',  'U',  'P',  0x00, 0x00,
                                                0x34, 0x56, 0xC0, 0xA8, 0x01, 0x0A};
    EXPECT_EQ(*d, expected);
    // An address with only three parts gives no datagram. The discovery query is four bytes ending
    // 0xF6.
    EXPECT_FALSE(CBoardDiscovery::IpSetupDatagram("192.168.1", "00-20-4A-12-34-56"));
    EXPECT_EQ(CBoardDiscovery::QueryDatagram(), (std::array<std::uint8_t, 4>{0, 0, 0, 0xF6}));
}

// The hardware address is read from reply bytes 24 to 29 and written as uppercase hex pairs joined
// by hyphens, so 0x4a prints as 4A. The 0xEE filler shows that no other byte is read, and 30 bytes
// is the shortest reply that yields an address.
TEST(BoardDatagrams, ReplyHardwareAddress) {
    std::vector<std::uint8_t> reply(30, 0xEE);
    const std::uint8_t mac[] = {0x0A, 0x1B, 0x00, 0xFF, 0x4a, 0x01};
    std::copy(mac, mac + 6, reply.begin() + 24);
    EXPECT_EQ(CBoardDiscovery::ReplyHardwareAddress(reply), "0A-1B-00-FF-4A-01");
    reply.push_back(0x77);  // longer replies are read the same
    EXPECT_EQ(CBoardDiscovery::ReplyHardwareAddress(reply), "0A-1B-00-FF-4A-01");
    reply.resize(29);
    EXPECT_FALSE(CBoardDiscovery::ReplyHardwareAddress(reply));
}

// Members are built in declaration order, so the scripted host exists before the scope that takes
// it and before the network and discovery that run under it.
class Discovery : public ::testing::Test {
  protected:
    void Start() {
        ASSERT_FALSE(network.Start());
        SDiscoverySettings s;
        s.broadcastAddress = "127.0.0.1";
        s.boardPort = network.Port();
        s.localPort = 0;
        discovery = CBoardDiscovery(s);
    }

    CScriptedHost host;
    CHostScope scope{host};
    CSimBoardNetwork network;
    CBoardDiscovery discovery;
};

// With no board answering, Discover waits at least one second and sends exactly one query. It
// marks every record off line and clears the hardware address, including the one the first record
// had. The dispatch count shows the host kept serving messages during the wait.
TEST_F(Discovery, NoBoardMeansOneSecondOfSilenceAndEveryRecordOffLine) {
    Start();
    std::vector<STovoEInfo> records(2);
    records[0].comPort = "COM3";
    records[0].ipAddress = "127.0.0.9";
    records[0].hardwareAddress = "00-20-4A-00-00-01";
    PerformanceTimer timer;
    timer.Start();
    ASSERT_TRUE(discovery.Discover(records));
    const std::uint64_t elapsed = timer.Elapsed();
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 5000u);
    ASSERT_EQ(records.size(), 2u);
    for (const STovoEInfo& r : records) {
        EXPECT_EQ(r.status, kStatusOffLine);
        EXPECT_EQ(r.hardwareAddress, "");
    }
    EXPECT_GT(host.dispatchCount.load(), 0);  // the window kept being served
    ASSERT_EQ(network.Received().size(), 1u);
    EXPECT_EQ(network.Received()[0], (std::vector<std::uint8_t>{0, 0, 0, 0xF6}));
}

TEST_F(Discovery, TwoBoardsAndARedirectedPortThatMatches) {
    network.AddBoard({"127.0.0.2", {0x00, 0x20, 0x4A, 0x0A, 0x1B, 0x01}});
    network.AddBoard({"127.0.0.3", {0x00, 0x20, 0x4A, 0x0A, 0x1B, 0x02}});
    network.AddBoard({"127.0.0.4", {0x00, 0x20, 0x4A, 0x0A, 0x1B, 0x03}, 29});  // too short
    Start();
    std::vector<STovoEInfo> records(1);
    records[0].comPort = "COM3";
    records[0].ipAddress = "127.0.0.3";
    ASSERT_TRUE(discovery.Discover(records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].comPort, "COM3");
    EXPECT_EQ(records[0].hardwareAddress, "00-20-4A-0A-1B-02");
    EXPECT_EQ(records[0].status, kStatusOnLine);
    EXPECT_EQ(records[1].comPort, "");
    EXPECT_EQ(records[1].ipAddress, "127.0.0.2");
    EXPECT_EQ(records[1].hardwareAddress, "00-20-4A-0A-1B-01");
    EXPECT_EQ(records[1].status, kStatusOnLine);
    EXPECT_FALSE(records[1].queuedAsNew);
}

// ChangeIp sends the 20-byte IP-SETUP first, and only the board whose MAC tail matches moves to
// .5. Both boards are then found; the addresses are sorted because the reply order is not fixed.
TEST_F(Discovery, IpSetupMovesTheBoardWithThatMac) {
    network.AddBoard({"127.0.0.2", {0x00, 0x20, 0x4A, 0x12, 0x34, 0x56}});
    network.AddBoard({"127.0.0.3", {0x00, 0x20, 0x4A, 0x12, 0x34, 0x57}});
    Start();
    ASSERT_TRUE(discovery.ChangeIp("127.0.0.5", "00-20-4A-12-34-56"));
    std::vector<STovoEInfo> records;
    ASSERT_TRUE(discovery.Discover(records));
    ASSERT_EQ(records.size(), 2u);
    std::vector<std::string> ips{records[0].ipAddress, records[1].ipAddress};
    std::sort(ips.begin(), ips.end());
    EXPECT_EQ(ips, (std::vector<std::string>{"127.0.0.3", "127.0.0.5"}));
    EXPECT_EQ(network.Received()[0].size(), 20u);
    EXPECT_FALSE(discovery.ChangeIp("not an address", "00-20-4A-12-34-56"));
}

TEST_F(Discovery, ChangeIpAsksWaitsAndFindsTheBoardAgain) {
    network.AddBoard({"127.0.0.2", {0x00, 0x20, 0x4A, 0x12, 0x34, 0x56}});
    Start();
    CTempFolder home;
    home.WriteFile(kRedirectorFileName,
                   std::string("[") + kRedirectorKey + "]\nCOM3.Service0=sz:IP:127.0.0.6:3001\n");
    CConfigTovoE page(home / kRedirectorFileName, discovery.Settings());
    page.SetToolFolder(home.Path());
    page.SetChangeIpWaitMs(1200);
    page.Start();
    EXPECT_EQ(page.Rows().at(0).status, "Off line");

    // Answering No to the confirmation sends nothing beyond the page's own discovery query and
    // opens no waiting window.
    host.Script({MsgAnswer::No});
    EXPECT_FALSE(page.ChangeIp("127.0.0.6", "00-20-4A-12-34-56"));
    EXPECT_EQ(network.Received().size(), 1u);  // the discovery's query only
    EXPECT_TRUE(host.Windows().empty());

    host.Script({MsgAnswer::Yes});
    // The confirmation is the second message because the first was the one answered No. The
    // waiting window's text then changes at each step while the board reboots.
    EXPECT_TRUE(page.ChangeIp("127.0.0.6", "00-20-4A-12-34-56"));
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_EQ(host.Messages()[1].text, kConfirmIpChangeText);
    EXPECT_EQ(host.Messages()[1].caption, kConfirmIpChangeCaption);
    ASSERT_EQ(host.Windows().size(), 1u);
    const auto& texts = host.Windows()[0]->texts;
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Waiting for JIG-E to reboot.");
    EXPECT_EQ(texts[1], "Waiting for JIG-E to reboot .");
    EXPECT_EQ(texts[2], "Waiting for JIG-E to reboot ...");
    // The board answers at its new address, which the redirected port names.
    const auto rows = page.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "On line");
    EXPECT_EQ(rows[0].hardwareAddress, "00-20-4A-12-34-56");
}

}  // namespace
