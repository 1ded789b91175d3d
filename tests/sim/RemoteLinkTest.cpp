// The far end of a range test's link as the line shows it: transparent packets looped back,
// lost or changed, the RSSI that follows the distance, and in API mode transmit requests
// answered by a transmit status and the echo in a receive frame.
#include <gtest/gtest.h>

#include "SimFixture.h"
#include "sim/ApiFrame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class RemoteLink : public SimModemTest {};

TEST_P(RemoteLink, TransparentPacketsComeBackUnlessLostWithTheDistancesRssi) {
    Start(FastConfig());
    SSimLinkConfig config;
    config.packetLength = 4;
    config.lostPackets = {2};
    config.corruptPackets = {3};
    config.distanceMetres = 100.0;
    auto far = std::make_shared<CSimRemoteLink>(config);
    modem->SetRemoteLink(far);

    host.Send("ab");  // half a packet: nothing goes out yet
    EXPECT_TRUE(host.ReadBytes(1, 100).empty());
    host.Send("cd");
    EXPECT_EQ(host.ReadBytes(4), Bytes({'a', 'b', 'c', 'd'}));
    host.Send("efgh");
    EXPECT_TRUE(host.ReadBytes(1, 200).empty());
    host.Send("ijkl");
    const Bytes changed = host.ReadBytes(4);
    ASSERT_EQ(changed.size(), 4u);
    int differing = 0;
    for (std::size_t i = 0; i < 4; ++i)
        differing += changed[i] != "ijkl"[i];
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(far->Packets(), 3u);
    EXPECT_EQ(far->Rssi(), 80);  // 40 + 20 log10(100)

    far->SetDistance(1000.0);
    host.Send("mnop");
    EXPECT_EQ(host.ReadBytes(4).size(), 4u);
    host.Escape(kGuard);
    EXPECT_EQ(host.Command("ATDB\r"), "64\r");
}

TEST_P(RemoteLink, ApiTransmitRequestsGetAStatusAndTheEcho) {
    SSimConfig sim = FastConfig();
    sim.apiMode = 1;
    Start(sim);
    SSimLinkConfig config;
    config.address16 = 0x1234;
    config.txStatus = {{2, 2}};
    config.distanceMetres = 10.0;
    modem->SetRemoteLink(std::make_shared<CSimRemoteLink>(config));

    const Bytes request{0x01, 0x05, 0x12, 0x34, 0x00, 'h', 'i'};
    host.Send(sim::EncodeApiFrame(request, false));
    const Bytes status = sim::EncodeApiFrame({0x89, 0x05, 0x00}, false);
    const Bytes echo = sim::EncodeApiFrame({0x81, 0x12, 0x34, 60, 0x00, 'h', 'i'}, false);
    Bytes expected = status;
    expected.insert(expected.end(), echo.begin(), echo.end());
    EXPECT_EQ(host.ReadBytes(expected.size()), expected);

    // A busy channel: status 2 and nothing comes back.
    host.Send(sim::EncodeApiFrame(request, false));
    EXPECT_EQ(host.ReadBytes(status.size()), sim::EncodeApiFrame({0x89, 0x05, 0x02}, false));
    EXPECT_TRUE(host.ReadBytes(1, 200).empty());
}

SIM_TRANSPORTS(RemoteLink);

TEST(RemoteLinkNumbers, NumberedPacketsAsATransmitterSendsThem) {
    EXPECT_EQ(CSimRemoteLink::NumberedPackets({5, 0x1A}), "00000005\r0000001A\r");
}

}  // namespace
