// The in-process backend through CCommPort: opening "sim:" ports, modem lines, binary
// commands with RTS and CTS, break, paced output and a change of line rate.
#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include "SimHost.h"
#include "sim/SimModemRegistry.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The guard time the modem is set up with; Escape keeps the line silent for twice this, 100 ms,
// before it sends the command characters.
constexpr std::chrono::milliseconds kGuard{50};

// There is no reply latency, so timings come only from pacing. The binary RSSI command answers
// with this RSSI value first.
SSimConfig Config(bool pacing) {
    SSimConfig config;
    config.guardTimeMs = kGuard.count();
    config.pacing = pacing;
    config.replyLatency = 0ms;
    config.rssi = 0x5A;
    return config;
}

class SimDevice : public ::testing::Test {
  protected:
    void Start(const SSimConfig& config, const SPortSettings& settings = {}) {
        modem = std::make_shared<CSimModem>(config);
        link = std::make_unique<CSimLink>(modem, SimTransport::InProcess);
        ASSERT_TRUE(host.Open(link->PortName(), settings)) << host.Port().LastOpenError().message();
    }
    void TearDown() override {
        if (HasFailure() && modem)
            std::cerr << "modem log:\n" << modem->Record().Describe();
    }

    // Members are destroyed in reverse order, so the host's port closes before the link removes
    // the port name and before the modem goes.
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CSimLink> link;
    CSimHost host;
};

// A second port fails on an unregistered name and on one the host already holds, then opens it
// once the host closes.
TEST_F(SimDevice, OpenFailsForUnknownAndBusyModems) {
    Start(Config(false));
    CCommPort other;
    EXPECT_FALSE(other.Open("sim:nobody-registered", SPortSettings{}));
    EXPECT_EQ(other.LastOpenError(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(other.Open(link->PortName(), SPortSettings{}));
    EXPECT_EQ(other.LastOpenError(), std::errc::device_or_resource_busy);

    host.Close();
    ASSERT_TRUE(other.Open(link->PortName(), SPortSettings{}));
    EXPECT_TRUE(modem->Connected());
    other.Close();
    EXPECT_FALSE(modem->Connected());
}

TEST_F(SimDevice, ModemLinesFollowPower) {
    Start(Config(false));
    CCommPort& port = host.Port();
    EXPECT_EQ(port.GetCts(), 1);
    EXPECT_EQ(port.GetDsr(), 1);
    EXPECT_EQ(port.GetCd(), 1);
    modem->PowerOff();
    EXPECT_EQ(port.GetCts(), 0);
    EXPECT_EQ(port.GetDsr(), 0);
    EXPECT_EQ(port.GetCd(), 0);
    modem->PowerOn();
    EXPECT_EQ(port.GetDsr(), 1);
    EXPECT_EQ(port.GetCts(), 1);
}

struct SBinary {
    std::uint8_t byte;
    Bytes answer;
};

TEST_F(SimDevice, BinaryCommandsToggleCtsAndAnswer) {
    Start(Config(false));
    CCommPort& port = host.Port();
    const SBinary commands[] = {
        {0x80 | kBinaryRssi, {0x5A, 0x00}},
        {0x80 | kBinaryRssiScaled, {0x68, 0x01}},
        {0x80 | kBinaryRssi, {0x5A, 0x00}},
    };
    // With RTS inactive, a byte with its top bit set is taken as a binary command, not as radio
    // data.
    port.LowerRts();
    for (const SBinary& c : commands) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        // The wait is armed before sending, so a CTS change caused by the command is not missed
        // before WaitForCts starts.
        port.ArmCtsWait();
        host.Send(Bytes{c.byte});
        EXPECT_EQ(port.WaitForCts(), 1);
        EXPECT_EQ(host.ReadBytes(2), c.answer);
    }
    // Three toggles leave CTS inactive until RTS comes back.
    EXPECT_EQ(port.GetCts(), 0);
    port.RaiseRts();
    EXPECT_EQ(port.GetCts(), 1);

    // An unknown code is not acknowledged.
    port.LowerRts();
    host.Send(Bytes{0x85});
    std::optional<SSimEvent> unknown =
        modem->Record().WaitForEvent(SimEventKind::BinaryCommand, kWait, 3);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->detail, "unknown");
    EXPECT_EQ(port.GetCts(), 1);
    port.RaiseRts();

    // With RTS active the same byte is data.
    host.Send(Bytes{0x80 | kBinaryRssi});
    ASSERT_TRUE(modem->Record().WaitForRadioData(1, kWait));
    // With RTS active, the byte reaches the radio unchanged.
    EXPECT_EQ(modem->Record().RadioData(), "\xB6");
    EXPECT_EQ(port.GetCts(), 1);
}

TEST_F(SimDevice, BreakIsRecordedAndCarriesNoCharacters) {
    Start(Config(false));
    ASSERT_TRUE(host.Port().SetBreak());
    EXPECT_TRUE(modem->BreakActive());
    // These characters are sent while the break holds and never reach the radio; only "d" does.
    host.Send("abc");
    ASSERT_TRUE(host.Port().ClearBreak());
    host.Send("d");
    ASSERT_TRUE(modem->Record().WaitForRadioData(1, kWait));
    EXPECT_EQ(modem->Record().RadioData(), "d");
    EXPECT_FALSE(modem->BreakActive());
    std::vector<std::string> lines;
    for (const SSimEvent& e : modem->Record().Events(SimEventKind::LineChanged))
        lines.push_back(e.detail);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "break on"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "break off"), lines.end());
}

struct SFraming {
    const char* name;
    SPortSettings settings;
    double bits;
};

TEST_F(SimDevice, OutputIsPacedAtTheLineRateWithTheHostsFraming) {
    SPortSettings even2 = SPortSettings{};
    even2.parity = kParityEven;
    even2.stopBits = kStopTwo;
    // Bits per character: 8N1 is a start bit, eight data bits and a stop bit, 10 in all; 8E2 adds
    // a parity bit and a second stop bit, 12 in all.
    const SFraming framings[] = {{"8N1", SPortSettings{}, 10.0}, {"8E2", even2, 12.0}};
    for (const SFraming& f : framings) {
        SCOPED_TRACE(f.name);
        SSimConfig config = Config(true);
        config.configBlock = Bytes(30, 0xAB);
        Start(config, f.settings);
        ASSERT_EQ(host.Escape(kGuard), "OK\r");
        // After this the record holds only the AT%F0 reply: 30 lines of "AB\r" plus "OK\r", 30 × 3
        // + 3 = 93 bytes.
        modem->Record().Clear();
        host.Send("AT%F0\r");
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(host.ReadLine(), "AB\r");
        ASSERT_EQ(host.ReadLine(), "OK\r");
        std::vector<STimedByte> sent = modem->Record().Sent();
        ASSERT_EQ(sent.size(), 93u);
        // The 93 bytes span 92 character times: at 9600 baud that is 92 × 10 / 9600 s ≈ 95.8 ms
        // for 8N1 and 115 ms for 8E2.
        const auto perByte = std::chrono::duration<double>(f.bits / 9600);
        EXPECT_GE(sent.back().time - sent.front().time, 92 * perByte);
        // Closing the port and dropping the link lets the next pass register a fresh modem.
        host.Close();
        link.reset();
    }
}

TEST_F(SimDevice, NewLineRateStartsAfterTheReply) {
    Start(Config(true));
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    // LineRate stays at 9600 after ATBD; it changes only with ATCN.
    EXPECT_EQ(host.Command("ATBD 7"), "OK\r");
    EXPECT_EQ(modem->LineRate(), 9600u);
    modem->Record().Clear();
    EXPECT_EQ(host.Command("ATCN"), "OK\r");
    EXPECT_EQ(modem->LineRate(), 115200u);
    std::vector<STimedByte> ok = modem->Record().Sent();
    // The three bytes of the ATCN reply still go out at 9600, so they span at least 2 × 10 / 9600
    // s, about 2.1 ms.
    ASSERT_EQ(ok.size(), 3u);
    EXPECT_GE(ok.back().time - ok.front().time, 2 * std::chrono::duration<double>(10.0 / 9600));

    // The host is still at 9600, so this byte is recorded as a mismatch.
    host.Send("x");
    std::optional<SSimEvent> mismatch =
        modem->Record().WaitForEvent(SimEventKind::RateMismatch, kWait);
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->detail, "host 9600 baud, modem 115200 baud");

    SPortSettings fast;
    fast.baudRate = 115200;
    ASSERT_TRUE(host.Port().ApplySettings(fast));
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    EXPECT_EQ(host.Command("ATBD"), "7\r");
    // Once the host matches the modem's rate, no further mismatch is recorded.
    EXPECT_EQ(modem->Record().EventCount(SimEventKind::RateMismatch), 1u);
}

}  // namespace
