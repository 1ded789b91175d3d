// CRadio against the simulated modem: on a real pty through the simulator's pty server,
// and through the in-process backend where the modem lines matter.
#include <gtest/gtest.h>

#include <memory>

#include "modem/Radio.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"

namespace {

using namespace std::chrono_literals;

struct SServedModem {
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CPtyServer> server;
};

SServedModem Serve(SSimConfig config) {
    SServedModem served;
    served.modem = std::make_shared<CSimModem>(std::move(config));
    served.server = std::make_unique<CPtyServer>(served.modem);
    EXPECT_FALSE(served.server->Start());
    return served;
}

// Short guard times on both sides: these tests are about the exchange, not the timing.
SSimConfig FastModem() {
    SSimConfig config;
    config.guardTimeMs = 100;
    config.pacing = false;
    return config;
}

// The simulated modem runs at 9600 baud; a host at another rate would hear garbage.
void OpenOn(CRadio& radio, const std::string& port) {
    radio.SetPortName(port);
    radio.SetBaudRate(9600);
    ASSERT_TRUE(radio.Open());
}

long long Ms(SimDuration d) {
    return ToMs(d);
}

// The simulator stamps a byte when its server reads it from the pty, a millisecond or so after
// the program wrote it, and Ms() drops the fraction: a gap between two stamps can read up to
// this much shorter than the program kept the line silent. Lower bounds allow for it.
constexpr long long kStampResolutionMs = 2;

TEST(RadioSim, CommandModeQueriesSettingsErrorsAndLeaving) {
    SServedModem sim = Serve(FastModem());
    CRadio radio;
    OpenOn(radio, sim.server->SlavePath());
    radio.SetGuardTimes(100, 100, '+');

    ASSERT_TRUE(radio.EnterCommandMode(false));
    EXPECT_EQ(sim.modem->Mode(), SimMode::Command);

    std::string reply;
    EXPECT_TRUE(radio.QueryCommand("ATVR\r", reply));
    EXPECT_EQ(reply, "10A5");
    std::string typeCode;
    std::uint32_t rest = 0;
    radio.ReadHardwareVersion(typeCode, rest);
    EXPECT_EQ(typeCode, "24");
    EXPECT_EQ(rest, 0x846u);

    EXPECT_TRUE(radio.SendCommand("ATID", std::string("1234")));
    EXPECT_TRUE(radio.SendCommand("ATNI", std::string("Bench 7"), ValueFormat::Text));
    EXPECT_TRUE(radio.QueryCommand("ATID\r", reply));
    EXPECT_EQ(reply, "1234");
    EXPECT_TRUE(radio.QueryCommand("ATNI\r", reply, ValueFormat::Text));
    EXPECT_EQ(reply, "Bench 7");

    // Unknown command and out-of-range value: "ERROR".
    EXPECT_FALSE(radio.SendCommand("ATZZ", std::string("1")));
    EXPECT_FALSE(radio.SendCommand("ATCH", std::string("FF")));
    EXPECT_TRUE(radio.QueryCommand("ATZZ\r", reply));
    EXPECT_EQ(reply, "ERROR");

    EXPECT_TRUE(radio.SendCommand("ATWR"));
    EXPECT_EQ(sim.modem->Value(ParamLayer::Stored, "ID"), SParamValue::Number(0x1234));
    EXPECT_EQ(sim.modem->Value(ParamLayer::Stored, "NI"), SParamValue::Text("Bench 7"));

    radio.ExitCommandMode();
    EXPECT_EQ(sim.modem->Mode(), SimMode::Transparent);
    radio.Close();
}

// The guard times as the modem sees them: silence before the first command character and
// the time the program waits for "OK" (here the modem stays silent, and the program's API
// query after the wait marks its end).
void ExpectGuardTimes(std::uint16_t after, std::uint16_t before, bool useDefaults) {
    SSimConfig config;
    config.pacing = false;
    SServedModem sim = Serve(config);
    CRadio radio;
    OpenOn(radio, sim.server->SlavePath());
    if (!useDefaults)
        radio.SetGuardTimes(after, before, '+');
    ASSERT_EQ(radio.GuardTimeBefore(), before);
    ASSERT_EQ(radio.GuardTimeAfter(), after);

    // A data byte first, so the silence has a start the modem can measure from.
    std::uint32_t n = 0;
    const std::uint8_t data = 'x';
    radio.WriteAndWait(&data, 1, &n);
    ASSERT_TRUE(sim.modem->Record().WaitForRadioData(1, 5s));

    ASSERT_TRUE(radio.EnterCommandMode(false));
    auto accepted = sim.modem->Record().WaitForEvent(SimEventKind::EscapeAccepted, 10s);
    ASSERT_TRUE(accepted);
    EXPECT_GE(Ms(accepted->silenceBefore), before + 10 - kStampResolutionMs);
    EXPECT_LT(Ms(accepted->silenceBefore), before + 10 + 750);
    radio.ExitCommandMode();

    // No answer to the escape this time: the program waits after + 200 ms, then tries API.
    sim.modem->Record().Clear();
    sim.modem->SetEscapeSequenceEnabled(false);
    radio.SetResponseTimeout(100);
    EXPECT_FALSE(radio.EnterCommandMode(false));
    std::vector<STimedByte> received = sim.modem->Record().Received();
    ASSERT_GE(received.size(), 4u);
    ASSERT_EQ(received[2].byte, '+');
    ASSERT_EQ(received[3].byte, 0x7E);
    const long long waited = Ms(received[3].time - received[2].time);
    EXPECT_GE(waited, after + 200 - kStampResolutionMs);
    EXPECT_LT(waited, after + 200 + 750);
    radio.Close();
}

TEST(RadioSim, GuardTimesWithTheObjectsDefaults) {
    ExpectGuardTimes(1050, 1050, true);
}

TEST(RadioSim, GuardTimesWithThePcSettingsDefaults) {
    ExpectGuardTimes(1000, 1000, false);
}

TEST(RadioSim, ApiModemWithoutEscapeSequenceIsStillFound) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SSimConfig config = FastModem();
        config.apiMode = static_cast<std::uint64_t>(mode);
        config.escapeSequence = false;
        SServedModem sim = Serve(config);
        CRadio radio;
        OpenOn(radio, sim.server->SlavePath());
        radio.SetGuardTimes(100, 100, '+');
        radio.SetApiEscaping(mode == 2);

        ASSERT_TRUE(radio.EnterCommandMode(false));
        EXPECT_TRUE(radio.ApiMode());
        std::string reply;
        EXPECT_TRUE(radio.QueryCommand("ATVR\r", reply));
        EXPECT_EQ(reply, "10A5");
        // A node identifier travels as text, a PAN id as a number.
        EXPECT_TRUE(radio.SendCommand("ATNI", std::string("Node 7"), ValueFormat::Text));
        EXPECT_TRUE(radio.SendCommand("ATID", std::string("7E11")));
        EXPECT_TRUE(radio.SendCommand("ATWR"));
        EXPECT_EQ(sim.modem->Value(ParamLayer::Stored, "NI"), SParamValue::Text("Node 7"));
        EXPECT_EQ(sim.modem->Value(ParamLayer::Stored, "ID"), SParamValue::Number(0x7E11));
        EXPECT_TRUE(radio.QueryCommand("ATNI\r", reply, ValueFormat::Text));
        EXPECT_EQ(reply, "Node 7");
        EXPECT_FALSE(radio.SendCommand("ATCH", std::string("FF")));

        // A response with a bad checksum is not taken.
        sim.modem->CorruptNextApiChecksum();
        EXPECT_FALSE(radio.QueryCommand("ATVR\r", reply));
        EXPECT_TRUE(radio.QueryCommand("ATVR\r", reply));
        radio.ExitCommandMode();
        radio.Close();
    }
}

TEST(RadioSim, HexBlockEndsOnOkErrorFullBufferAndSilence) {
    SSimConfig config = FastModem();
    config.configBlock = {0x12, 0x00, 0x7F, 0x05};
    SServedModem sim = Serve(config);
    CRadio radio;
    OpenOn(radio, sim.server->SlavePath());
    radio.SetGuardTimes(100, 100, '+');
    ASSERT_TRUE(radio.EnterCommandMode(false));

    std::uint8_t block[16] = {};
    EXPECT_EQ(radio.ReadHexBlock(block, 16), 4);
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + 4),
              (std::vector<std::uint8_t>{0x12, 0x00, 0x7F, 0x05}));

    EXPECT_EQ(radio.ReadHexBlock(block, 2), 2);
    radio.Purge();
    // The rest of that block is still on its way: let it arrive and drop it.
    std::string reply;
    while (radio.QueryCommand("AT\r", reply) && reply != "OK") {
    }

    sim.modem->GarbleNextReply("ERROR\r");
    EXPECT_EQ(radio.ReadHexBlock(block, 16), 0);

    sim.modem->SilenceNextReplies(1);
    EXPECT_EQ(radio.ReadHexBlock(block, 16), 0);
    radio.Close();
}

TEST(RadioSim, BinaryRssiThroughTheModemLines) {
    SSimConfig config = FastModem();
    config.rssi = 0x31;
    auto modem = std::make_shared<CSimModem>(config);
    RegisterSimModem("radio-binary", modem);
    CRadio radio;
    OpenOn(radio, "sim:radio-binary");
    radio.SetBinaryMode(true);
    radio.SelectRssiCommand(true);
    EXPECT_EQ(radio.SendBinaryCommand(0x36), 1);  // CTS acknowledged it
    radio.Purge();
    std::uint32_t value = 0;
    EXPECT_EQ(radio.ReadRssi(value), 0);
    EXPECT_EQ(value, 0x31u);
    EXPECT_EQ(modem->Record().EventCount(SimEventKind::BinaryCommand), 2u);

    // Without binary mode the RSSI is queried in command mode.
    radio.SetBinaryMode(false);
    radio.SetGuardTimes(100, 100, '+');
    value = 0;
    EXPECT_EQ(radio.ReadRssi(value), 0);
    EXPECT_EQ(value, 0x31u);
    radio.Close();
    UnregisterSimModem("radio-binary");
}

TEST(RadioSim, TheModemGoingAwayEndsTheExchangeWithoutHanging) {
    auto served = Serve(FastModem());
    CRadio radio;
    OpenOn(radio, served.server->SlavePath());
    radio.SetGuardTimes(100, 100, '+');
    ASSERT_TRUE(radio.EnterCommandMode(false));
    served.server->Stop();
    std::string reply;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(radio.SendCommand("ATWR"));
    EXPECT_FALSE(radio.QueryCommand("ATVR\r", reply));
    // Far below any time-out that a hang would mean.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    radio.Close();
}

}  // namespace
