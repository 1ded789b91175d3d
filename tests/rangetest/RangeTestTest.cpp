// Range test runs end to end against the simulated modem and its far end: loop back in
// transparent and API mode, RSSI, Rx counting, and how runs end.
#include <gtest/gtest.h>

#include <algorithm>

#include "rangetest/RangeTestFixture.h"
#include "rangetest/TransmitData.h"
#include "sim/SimModemRegistry.h"

namespace {

using namespace std::chrono_literals;

// Settings that end the run after the given number of packets. The receive timeout defaults to
// 1000 ms.
SRangeSettings StopAt(std::uint32_t packets, std::uint32_t receiveTimeoutMs = 1000) {
    SRangeSettings s;
    s.stopAtOn = true;
    s.stopAt = packets;
    s.receiveTimeoutMs = receiveTimeoutMs;
    return s;
}

SRangePacket Text(const std::string& text) {
    SRangePacket p;
    p.text = text;
    return p;
}

// The search resumes one character after each match, so overlapping occurrences are counted too.
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// 100 packets of 32 bytes with 3 lost and 2 corrupted give 95 good and 5 bad, shown as "95.0" with
// bar 95.
TEST(RangeTestRun, LoopBackStopAt100CountsWhatTheLinkDid) {
    SRangeRig rig;
    const std::string packet = CreatePacketData(32);
    SSimLinkConfig link;
    link.packetLength = packet.size();
    link.lostPackets = {7, 30, 55};
    link.corruptPackets = {12, 81};
    rig.Link(link);

    rig.RunToEnd(StopAt(100), Text(packet));

    EXPECT_EQ(rig.link->Packets(), 100u);
    const SStatsDisplay d = rig.stats.Display();
    EXPECT_EQ(d.sent, 100u);
    EXPECT_EQ(d.good, 95u);
    EXPECT_EQ(d.bad, 5u);
    EXPECT_EQ(d.total, 100u);
    EXPECT_EQ(d.goodText, "95");
    EXPECT_EQ(d.badText, "5");
    EXPECT_EQ(d.percentText, "95.0");
    EXPECT_EQ(d.percentBar, 95);
    EXPECT_EQ(d.rssiText, "-104");  // RSSI off: the start value only

    // Lost packets time out, changed replies are printed in red with a line break.
    const std::vector<SOutputLine> lines = rig.view.Lines();
    // Each of the three lost packets prints the timeout text once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const SOutputLine& l) { return l.text == kTimeoutText; }),
              3);
    std::vector<std::string> printed;
    for (const SOutputLine& l : lines) {
        // Every printed line, timeout or reply, is red, and good replies are not printed at all.
        EXPECT_EQ(l.colour, kRangeRed);
        if (l.text != kTimeoutText)
            printed.push_back(l.text);
    }
    ASSERT_EQ(printed.size(), 2u);
    for (const std::string& reply : printed) {
        // A corrupted reply is the packet with exactly one character changed, followed by "\r\n".
        ASSERT_EQ(reply.size(), packet.size() + 2);
        EXPECT_EQ(reply.substr(packet.size()), "\r\n");
        int differing = 0;
        for (std::size_t i = 0; i < packet.size(); ++i)
            differing += reply[i] != packet[i];
        EXPECT_EQ(differing, 1) << reply;
    }
    EXPECT_TRUE(rig.view.Messages().empty());
    // The run switched to the receive page once. After it ended the port is closed and the test no
    // longer runs.
    EXPECT_EQ(rig.view.ReceivePages(), 1);
    EXPECT_FALSE(rig.radio.IsOpen());
    EXPECT_FALSE(rig.test->Running());

    // One record per packet, agreeing with the counters.
    const std::vector<SPacketRecord> records = rig.stats.Records();
    ASSERT_EQ(records.size(), 100u);
    for (std::uint32_t n = 1; n <= 100; ++n) {
        // Packet n's record is Bad exactly when the link lost or corrupted packet n.
        const bool bad = link.lostPackets.count(n) || link.corruptPackets.count(n);
        EXPECT_EQ(records[n - 1].packet, n);
        EXPECT_EQ(records[n - 1].result, bad ? PacketResult::Bad : PacketResult::Good) << n;
    }
    const std::string csv = ResultsCsv(records);
    // 101 line breaks: one for the header and one for each of the 100 rows.
    EXPECT_EQ(Count(csv, "\n"), 101);
    EXPECT_EQ(Count(csv, ",good,"), 95);
    EXPECT_EQ(Count(csv, ",bad,"), 5);
}

TEST(RangeTestRun, StopOnErrorAndStopAtFirstBadEndAtTheFirstBadPacket) {
    // The link corrupts packet 4 in both runs. With stop on error the stop-at of 100 is never
    // reached, and with kStopAtFirstBad the run ends there too. Either way the counts are 3 good
    // and 1 bad.
    for (bool stopOnError : {true, false}) {
        SCOPED_TRACE(stopOnError ? "Stop on error" : "Stop at 9991");
        SRangeRig rig;
        SSimLinkConfig link;
        link.packetLength = 10;
        link.corruptPackets = {4};
        rig.Link(link);
        SRangeSettings s = StopAt(stopOnError ? 100 : kStopAtFirstBad);
        s.stopOnError = stopOnError;
        rig.RunToEnd(s, Text(CreatePacketData(10)));
        EXPECT_EQ(rig.stats.Display().good, 3u);
        EXPECT_EQ(rig.stats.Display().bad, 1u);
    }
}

// RSSI after each good reply: by the binary command over RTS/CTS where the modem takes
// binary commands, else by "ATDB" in command mode.
struct SRssiCase {
    const char* name;
    bool binary;
    std::uint8_t modemRssi;
    const char* shown;
};

class RangeTestRssi : public ::testing::TestWithParam<SRssiCase> {};

TEST_P(RangeTestRssi, ShowsTheModemsAnswerClamped) {
    const SRssiCase& c = GetParam();
    SSimConfig config = SRangeRig::Config();
    // With "RT" removed from the parameters, the modem has no binary commands, so the ATDB path is
    // taken.
    if (!c.binary) {
        // A modem without binary commands answers ATRT with ERROR.
        std::erase_if(config.params, [](const SParamDef& p) { return p.name == "RT"; });
    }
    auto modem = std::make_shared<CSimModem>(config);
    // Echo mode with no remote link: the modem sends each packet straight back.
    modem->SetDataMode(SimDataMode::Echo);
    modem->SetRssi(c.modemRssi);
    const std::string port = std::string("rssi-") + c.name;
    // Each case registers its modem under its own name, opened by the radio as "sim:" + name.
    RegisterSimModem(port, modem);
    CRadio radio;
    radio.SetPortName("sim:" + port);
    radio.SetBaudRate(9600);
    radio.SetGuardTimes(50, 50, '+');
    CRangeStats stats;
    CRecordingView view;
    {
        CRangeTest test(radio, stats);
        test.SetView(&view);
        SRangeSettings s = StopAt(2);
        s.rssiEnabled = true;
        ASSERT_TRUE(test.Start(s, Text("ping")));
        ASSERT_TRUE(view.WaitForEnd(kRunBound)) << modem->Record().Describe();
    }
    UnregisterSimModem(port);
    EXPECT_EQ(stats.Display().good, 2u);
    EXPECT_EQ(stats.Display().rssiText, c.shown);
    // The last record carries the same clamped RSSI as the display.
    EXPECT_EQ(stats.Records().back().rssi, std::stoi(c.shown));
    const auto notices = view.Notices();
    // The notice about binary commands appears once in the binary cases and never in the ATDB
    // ones.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), kBinaryNoticeText), c.binary ? 1 : 0);
    const std::string log = modem->Record().Describe();
    if (c.binary) {
        EXPECT_NE(log.find("ATRT1"), std::string::npos);
        EXPECT_EQ(modem->Record().WaitForEvent(SimEventKind::BinaryCommand, 0ms)->text, "36");
    } else {
        EXPECT_NE(log.find("ATDB"), std::string::npos);
        EXPECT_EQ(log.find("ATRT1"), std::string::npos);
    }
    EXPECT_TRUE(view.Messages().empty());
}

// Readings of 201 and 0 show as -40 and -104, the two ends of the bar, and 75 shows as -75 in both
// query paths.
INSTANTIATE_TEST_SUITE_P(Cases, RangeTestRssi,
                         ::testing::Values(SRssiCase{"binary_201_as_minus_40", true, 201, "-40"},
                                           SRssiCase{"binary_0_as_minus_104", true, 0, "-104"},
                                           SRssiCase{"binary_75", true, 75, "-75"},
                                           SRssiCase{"atdb_201_as_minus_40", false, 201, "-40"},
                                           SRssiCase{"atdb_0_as_minus_104", false, 0, "-104"}),
                         [](const auto& c) { return std::string(c.param.name); });

// No stop-at is set, so the run ends only through the RSSI failures. It stops after 10 good
// packets whose queries all failed, with one kRssiFailedText message titled "Error". The RSSI
// stays at its start value of -104.
TEST(RangeTestRun, TenFailedRssiQueriesStopTheRun) {
    // A modem without binary commands and without a signal strength: ATRT, ATDB and ATRS
    // answer ERROR.
    SSimConfig config = SRangeRig::Config();
    std::erase_if(config.params, [](const SParamDef& p) {
        return p.name == "RT" || p.name == "DB" || p.name == "RS";
    });
    SRangeRig rig(config);
    SSimLinkConfig link;
    link.packetLength = 8;
    rig.Link(link);
    SRangeSettings s;
    s.rssiEnabled = true;
    s.receiveTimeoutMs = 300;
    rig.RunToEnd(s, Text(CreatePacketData(8)));
    EXPECT_EQ(rig.stats.Display().good, 10u);
    EXPECT_EQ(rig.stats.Display().rssiText, "-104");
    ASSERT_EQ(rig.view.Messages().size(), 1u);
    EXPECT_EQ(rig.view.Messages()[0].first, kRssiFailedText);
    EXPECT_EQ(rig.view.Messages()[0].second, "Error");
    // The log shows ATRS was tried as well, after ATRT and ATDB gave ERROR.
    EXPECT_NE(rig.modem->Record().Describe().find("ATRS"), std::string::npos);
}

TEST(RangeTestRun, RssiQueriesThatCannotEnterCommandModeCountAsFailed) {
    // A modem without binary commands whose escape sequence stops working mid-run.
    SSimConfig config = SRangeRig::Config();
    std::erase_if(config.params, [](const SParamDef& p) { return p.name == "RT"; });
    SRangeRig rig(config);
    // A 200 ms response timeout keeps each failing command-mode attempt short once the escape
    // stops working.
    rig.radio.SetResponseTimeout(200);
    SSimLinkConfig link;
    link.packetLength = 8;
    rig.Link(link);
    SRangeSettings s;
    s.rssiEnabled = true;
    ASSERT_TRUE(rig.test->Start(s, Text(CreatePacketData(8))));
    // 10 m away: -60 dBm.
    ASSERT_TRUE(rig.view.WaitFor([&] { return rig.stats.Display().rssiText == "-60"; }, kRunBound));
    // From here every query fails to enter command mode. These failures end the run with the same
    // message as ERROR answers, and the last good reading is kept.
    rig.modem->SetEscapeSequenceEnabled(false);
    ASSERT_TRUE(rig.view.WaitForEnd(kRunBound)) << rig.view.Output();
    ASSERT_EQ(rig.view.Messages().size(), 1u);
    EXPECT_EQ(rig.view.Messages()[0].first, kRssiFailedText);
    EXPECT_EQ(rig.stats.Display().rssiText, "-60");  // not the floor of the bar
}

struct SApiCase {
    const char* name;
    bool use64;
    const char* unexpected;
};

class RangeTestApi : public ::testing::TestWithParam<SApiCase> {};

TEST_P(RangeTestApi, CountsTransmitFailuresAndSkipsOtherSources) {
    const SApiCase& c = GetParam();
    SSimConfig config = SRangeRig::Config();
    // The modem and the radio both work in API mode.
    config.apiMode = 1;
    SRangeRig rig(config);
    rig.radio.SetApiMode(true);
    SSimLinkConfig link;
    // Transmit status 1 for packet 3, 2 for packet 5 and 3 for packet 6 are expected below as Ack,
    // Cca and Purge. A frame from another source arrives before packet 4, and packet 4 still
    // counts as good.
    link.txStatus = {{3, 1}, {5, 2}, {6, 3}};
    link.foreignBefore = {4};
    // At 100 m the link gives -80, which shows on the display and in packet 4's record.
    link.distanceMetres = 100.0;
    rig.Link(link);

    SRangePacket packet;
    packet.frame = BuildTxFrame(c.use64, c.use64 ? "0013A20040A1B2C3" : "2", "range test");
    SRangeSettings s = StopAt(8);
    s.rssiEnabled = true;
    rig.RunToEnd(s, packet);

    const SStatsDisplay d = rig.stats.Display();
    EXPECT_EQ(d.good, 5u);
    EXPECT_EQ(d.bad, 3u);
    EXPECT_EQ(d.ackText, "1");
    EXPECT_EQ(d.ccaText, "1");
    EXPECT_EQ(d.purgeText, "1");
    EXPECT_EQ(d.rssiText, "-80");
    const std::string output = rig.view.Output();
    EXPECT_EQ(Count(output, c.unexpected), 1) << output;
    // Each of the three packets with a failed transmit status also prints the timeout text.
    EXPECT_EQ(Count(output, kTimeoutText), 3) << output;
    const std::vector<SPacketRecord> records = rig.stats.Records();
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[2].result, PacketResult::Ack);
    EXPECT_EQ(records[4].result, PacketResult::Cca);
    EXPECT_EQ(records[5].result, PacketResult::Purge);
    EXPECT_EQ(records[3].result, PacketResult::Good);
    EXPECT_EQ(records[3].rssi, -80);
    // Only transmit requests went out: no AT command frames, no escape.
    EXPECT_FALSE(rig.modem->Record().WaitForEvent(SimEventKind::EscapeAccepted, 0ms));
}

// The foreign sender's address is printed in a fixed-width field, and it differs from the
// destination used ("2" or the 64-bit address).
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeTestApi,
    ::testing::Values(SApiCase{"address16", false, "Received unexpected data from:    3\r\n"},
                      SApiCase{"address64", true,
                               "Received unexpected data from:  013A2 040A1B2C4\r\n"}),
    [](const auto& c) { return std::string(c.param.name); });

// Rx mode with a 100 ms receive timeout and no stop-at; only Stop ends it.
TEST(RangeTestRun, RxCountsGapsAndRestartsOnOutOfOrderNumbers) {
    SRangeRig rig;
    SRangeSettings s;
    s.mode = RangeMode::Rx;
    s.receiveTimeoutMs = 100;
    ASSERT_TRUE(rig.test->Start(s, Text("x")));
    // A transmitter already sending number 5: once it shows, the run is listening.
    ASSERT_TRUE(rig.view.WaitFor(
        [&] {
            // Number 5 is sent again on every poll until its line appears, so the run has
            // synchronised before anything is counted.
            rig.modem->SendData(CSimRemoteLink::NumberedPackets({5}));
            return rig.view.Output().find("00000005\r\n") != std::string::npos;
        },
        kRunBound));
    EXPECT_EQ(rig.stats.Display().total, 0u);  // repeats of the highest number do not count

    // After 5, number 6 is good, and 9 means 7 and 8 were missed. That gives 2 good, 2 bad and
    // "50.0".
    rig.modem->SendData(CSimRemoteLink::NumberedPackets({6, 9}));
    ASSERT_TRUE(rig.view.WaitFor([&] { return rig.stats.Display().total == 4; }, kRunBound));
    SStatsDisplay d = rig.stats.Display();
    EXPECT_EQ(d.good, 2u);
    EXPECT_EQ(d.bad, 2u);
    EXPECT_EQ(d.percentText, "50.0");
    ASSERT_TRUE(rig.view.WaitFor(
        [&] { return rig.view.Output().find("00000009\r\n") != std::string::npos; }, kRunBound));

    // An older number: the statistics start again and the run synchronises anew.
    rig.modem->SendData(CSimRemoteLink::NumberedPackets({3, 0x20, 0x21, 0x22}));
    ASSERT_TRUE(rig.view.WaitFor(
        [&] { return rig.view.Output().find("00000022\r\n") != std::string::npos; }, kRunBound));
    EXPECT_NE(rig.view.Output().find(kOutOfOrderText), std::string::npos);
    d = rig.stats.Display();
    EXPECT_EQ(d.good, 1u);
    // Although four numbers followed 9, only one good packet is counted after the restart.
    EXPECT_EQ(d.total, 1u);

    // Stop is the only thing that ends this Rx run; the port is closed afterwards.
    rig.test->Stop();
    ASSERT_TRUE(rig.view.WaitForEnd(kRunBound));
    EXPECT_FALSE(rig.radio.IsOpen());
}

TEST(RangeTestRun, TxSendsNumberedPackets) {
    SRangeRig rig;
    SRangeSettings s = StopAt(3);
    s.mode = RangeMode::Tx;
    s.delayOn = true;  // no 200 ms pause
    rig.RunToEnd(s, Text("x"));
    EXPECT_EQ(rig.stats.Display().good, 3u);
    // Each number goes out as eight digits followed by "\r".
    ASSERT_TRUE(rig.modem->Record().WaitUntil(
        [](const auto& view) { return view.radioData == "00000001\r00000002\r00000003\r"; }, 5s));
}

TEST(RangeTestRun, StopDuringALongReadEndsTheRunAtOnce) {
    SRangeRig rig;
    SSimLinkConfig link;
    link.packetLength = 4;
    for (std::uint32_t n = 2; n < 100; ++n)
        link.lostPackets.insert(n);
    rig.Link(link);
    SRangeSettings s;
    s.receiveTimeoutMs = 10 * 60 * 1000;  // far longer than the wait below
    ASSERT_TRUE(rig.test->Start(s, Text("abcd")));
    // Packet 1 came back and packet 2 is lost, so the run is inside its long read when Stop is
    // called.
    ASSERT_TRUE(rig.view.WaitFor([&] { return rig.link->Packets() == 2; }, kRunBound));
    rig.test->Stop();
    ASSERT_TRUE(rig.view.WaitForEnd(kRunBound));
    // The step cut short by Stop is not judged.
    EXPECT_EQ(rig.stats.Display().total, 1u);
    // No timeout text appears for the interrupted read.
    EXPECT_EQ(rig.view.Output().find(kTimeoutText), std::string::npos);
    EXPECT_FALSE(rig.radio.IsOpen());
}

TEST(RangeTestRun, DestroyingTheTestDuringARunEndsItsWorker) {
    SRangeRig rig;
    SSimLinkConfig link;
    // Every packet is lost, so the worker sits in its 10-minute read when the test is destroyed.
    // Destruction must still end the run, report one end and close the port.
    link.lossRate = 1.0;
    rig.Link(link);
    SRangeSettings s;
    s.receiveTimeoutMs = 10 * 60 * 1000;
    ASSERT_TRUE(rig.test->Start(s, Text("abcd")));
    ASSERT_TRUE(rig.view.WaitFor([&] { return rig.link->Packets() == 1; }, kRunBound));
    rig.test.reset();
    EXPECT_EQ(rig.view.Ends(), 1);
    EXPECT_FALSE(rig.radio.IsOpen());
}

TEST(RangeTestRun, ModemVanishingMidRunEndsTheRunWithAMessage) {
    SRangeRig rig;
    SSimLinkConfig link;
    link.packetLength = 4;
    // Each reply is delayed by 50 ms, so the run is still going when the server stops after three
    // good packets.
    link.extraDelay = 50ms;
    rig.Link(link);
    SRangeSettings s;
    s.receiveTimeoutMs = 5000;
    ASSERT_TRUE(rig.test->Start(s, Text("abcd")));
    ASSERT_TRUE(rig.view.WaitFor([&] { return rig.stats.Display().good >= 3; }, kRunBound));
    // Stopping the pty server takes the port away from the radio mid-run.
    rig.server->Stop();
    ASSERT_TRUE(rig.view.WaitForEnd(kRunBound));
    ASSERT_EQ(rig.view.Messages().size(), 1u);
    EXPECT_NE(rig.view.Messages()[0].first.find("The Com Port stopped working"), std::string::npos);
    EXPECT_EQ(rig.view.Messages()[0].second, "Error");
}

TEST(RangeTestRun, NoFarEndStopsAtTheFirstPacketWithAMessage) {
    SRangeRig rig;  // no remote link: nothing comes back
    // Every other setting keeps its default, so there is no stop-at, yet the run still ends at the
    // first packet with one bad.
    rig.RunToEnd(SRangeSettings{.receiveTimeoutMs = 100}, Text("abcd"));
    ASSERT_EQ(rig.view.Messages().size(), 1u);
    EXPECT_EQ(rig.view.Messages()[0].first, kNoReceiveText);
    EXPECT_EQ(rig.stats.Display().bad, 1u);
}

TEST(RangeTestRun, PortThatCannotOpenEndsTheRunWithTheMessage) {
    CRadio radio;
    radio.SetPortName("sim:nobody-here");
    CRangeStats stats;
    CRecordingView view;
    CRangeTest test(radio, stats);
    test.SetView(&view);
    // Start succeeds even though the port cannot open. The failure arrives later as a message and
    // the end of the run.
    ASSERT_TRUE(test.Start({}, Text("abcd")));
    ASSERT_TRUE(view.WaitForEnd(kRunBound));
    ASSERT_EQ(view.Messages().size(), 1u);
    EXPECT_EQ(view.Messages()[0],
              std::make_pair(std::string(kOpenPortFailedText), std::string("Error")));
}

TEST(RangeTestRun, ReadTimeoutFollowsBaudRateAndPacketLength) {
    // The expected values allow 2 ms per byte at 9600 baud, 1 ms at 115200 and 9 ms at 1200, added
    // to the receive timeout. So 32 bytes at 9600 give 64 + 1000, and 10 bytes at 1200 with no
    // timeout give 90.
    EXPECT_EQ(ReadTimeoutMs(9600, 32, 1000), 2u * 32 + 1000);
    EXPECT_EQ(ReadTimeoutMs(115200, 32, 1000), 32u + 1000);
    EXPECT_EQ(ReadTimeoutMs(1200, 10, 0), 9u * 10);
}

}  // namespace
