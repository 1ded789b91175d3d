// Bytes between UARTs at different rates: the waveform cases worked out by hand, and a host
// at the wrong rate over either transport, garbling what it sends and what it hears.
#include "SimFixture.h"
#include "sim/LineRate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

SPortSettings Framing(std::uint32_t baud, std::uint8_t parity = kParityNone) {
    SPortSettings s;
    s.baudRate = baud;
    s.parity = parity;
    return s;
}

Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Waveforms in 8N1 unless said otherwise, one column per sender bit: start, d0..d7, stop.
//   'O' 0x4F  0 1111 0010 1      'K' 0x4B  0 1101 0010 1      '\r' 0x0D  0 1011 0000 1
//   '+' 0x2B  0 1101 0100 1
// The receiver waits for a falling edge e, samples the start bit at e + 1/2 of its own bit
// (mark there: noise, wait again), data bit i at e + (i + 3/2), the stop bit at e + 19/2,
// then waits for the next falling edge after that.
struct SWaveCase {
    const char* name;
    SPortSettings sender;
    SPortSettings receiver;
    std::string sent;
    Bytes received;
};

const SWaveCase kWaveCases[] = {
    // One receiver bit is 1/4 of a sender bit. Falling edges of "OK\r" at sender bits 0, 5,
    // 8, 10, 13, 15, 18, 20, 22, 25 (bit 30 on is idle).
    // Edge 0: data at 0.375 0.625 0.875 (bit 0: 0 0 0) 1.125..1.875 (bit 1: 1 1 1 1)
    //   2.125 (bit 2: 1) = 0xF8, stop at 2.375 reads 1.
    // Edge 5: bit 5 (0 0 0), bit 6 (0 0 0 0), bit 7 (1) = 0x80; stop at 7.375.
    // Edge 8: bit 8 (0 0 0), bit 9 (1 1 1 1), bit 10 (0) = 0x78; stop 10.375 reads 0.
    // Edge 13 (10 is before 10.375): bits 13, 14, 15 read 0 0 0, 1 1 1 1, 0 = 0x78.
    // Edge 18: 0x78 the same way (bits 18, 19, 20). Edge 22: bits 22, 23, 24 = 0xF8.
    // Edge 25: bits 25, 26, 27 all 0 = 0x00; stop at 27.375; no falling edge after.
    {"OkAt9600ReadAt38400",
     Framing(9600),
     Framing(38400),
     "OK\r",
     {0xF8, 0x80, 0x78, 0x78, 0x78, 0xF8, 0x00}},
    // One receiver bit is 1/2 a sender bit: data at 0.75 (bit 0: 0), 1.25 1.75 (bit 1: 1 1),
    // 2.25 2.75 (1 1), 3.25 3.75 (1 1), 4.25 (bit 4: 1) = 0xFE, stop at 4.75 reads 1.
    // Edge 5: 5.75 (0) 6.25 6.75 (0 0) 7.25 7.75 (1 1) 8.25 8.75 (0 0) 9.25 (1) = 0x98.
    {"OAt19200ReadAt38400", Framing(19200), Framing(38400), "O", {0xFE, 0x98}},
    // Continuing over "OK\r": edge 10 reads bits 10 11 11 12 12 13 13 14 = 0 1 1 1 1 0 0 1
    // = 0x9E; edge 15 like edge 5 = 0x98; edge 20 reads 20 21 21 22 22 23 23 24 =
    // 0 1 1 0 0 1 1 1 = 0xE6; edge 25 reads 25 26 26 27 27 28 28 29 = 0 ... 0 1 = 0x80.
    {"OkAt19200ReadAt38400",
     Framing(19200),
     Framing(38400),
     "OK\r",
     {0xFE, 0x98, 0x9E, 0x98, 0xE6, 0x80}},
    // A receiver character lasts 9.5/32 of a sender bit: every run of spaces reads 0x00 (a
    // framing error) and the next needs the line to rise first. Runs: 'O' 3, 'K' 4, '\r' 3.
    {"OkAt1200ReadAt38400", Framing(1200), Framing(38400), "OK\r", Bytes(10, 0x00)},
    // One receiver bit is 3 sender bits. Edge 0: the start bit sampled at 1.5 reads d0 = 1,
    // noise. Edge 5: start at 6.5 reads 0; data at 9.5 12.5 15.5 18.5 21.5 24.5 27.5 30.5
    // read 1 1 0 0 1 1 0 1 = 0xB3; stop at 33.5 is idle; no edge after.
    {"OkAt115200ReadAt38400", Framing(115200), Framing(38400), "OK\r", {0xB3}},
    // A faster host: one receiver bit is 2 sender bits, "+++" back to back (edges at 0, 3,
    // 5, 7, 10, 13, 15, 17, 20, 23, 25, 27). Edges 0, 3, 5: start samples at 1, 4, 6 read 1.
    // Edge 7: start at 8 reads 0; data at 10 12 .. 24 read 0 1 1 1 0 0 1 1 = 0xCE; stop at
    // 26 reads 1. Edge 27: start at 28 reads 0; data from 30 on is idle = 0xFF.
    {"PlusAt19200ReadAt9600", Framing(19200), Framing(9600), "+++", {0xCE, 0xFF}},
    // A slower host: one receiver bit is 1/2 a sender bit. Edge 0: data at 0.75 1.25 .. 4.25
    // read bits 0 1 1 2 2 3 3 4 = 0 1 1 1 1 0 0 1 = 0x9E; stop at 4.75 reads 1. Edge 5: bits
    // 5 6 6 7 7 8 8 9 = 0 1 1 0 0 0 0 1 = 0x86; stop at 9.75; the next '+' starts at 10.
    {"PlusAt4800ReadAt9600",
     Framing(4800),
     Framing(9600),
     "+++",
     {0x9E, 0x86, 0x9E, 0x86, 0x9E, 0x86}},
    // Same rate, the sender adds even parity: the receiver reads the parity bit as its stop
    // bit ('K' has four ones: parity 0, a framing error that still delivers 'K') and finds
    // each next start after the real stop bit.
    {"EvenParityReadWithout", Framing(9600, kParityEven), Framing(9600), "OK\r", ToBytes("OK\r")},
};

TEST(LineRateWaveform, WorkedOutCases) {
    for (const SWaveCase& c : kWaveCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToBytes(CarryAcrossRates(c.sent, c.sender, c.receiver)), c.received);
    }
}

TEST(LineRateWaveform, SameRateAndFramingPassEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    SPortSettings odd2 = Framing(57600, kParityOdd);
    odd2.stopBits = kStopTwo;
    SPortSettings seven = Framing(2400, kParityMark);
    seven.dataBits = 7;
    std::string sevenBits;
    for (char c : all)
        sevenBits += static_cast<char>(c & 0x7F);
    const std::pair<SPortSettings, std::string> framings[] = {
        {Framing(1200), all},   {Framing(9600), all}, {Framing(38400), all}, {Framing(115200), all},
        {Framing(921600), all}, {odd2, all},          {seven, sevenBits}};
    for (const auto& [framing, expected] : framings) {
        SCOPED_TRACE(sim::FramingText(framing));
        EXPECT_EQ(CarryAcrossRates(all, framing, framing), expected);
    }
}

class LineRate : public SimModemTest {};

TEST_P(LineRate, MismatchIsLoggedAndGarblesTheHostsBytes) {
    Start(FastConfig(), Framing(19200));
    host.Send("x");
    std::optional<SSimEvent> mismatch = Record().WaitForEvent(SimEventKind::RateMismatch, kWait);
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->detail, "host 19200 baud, modem 9600 baud");

    ASSERT_TRUE(host.Port().ApplySettings(Framing(9600)));
    host.Send("y");
    ASSERT_TRUE(Record().WaitForRadioData(2, kWait));
    EXPECT_EQ(Record().EventCount(SimEventKind::RateMismatch), 1u);

    ASSERT_TRUE(host.Port().ApplySettings(Framing(19200)));
    host.Send("z");
    ASSERT_TRUE(Record().WaitForEvent(SimEventKind::RateMismatch, kWait, 1));
    ASSERT_TRUE(Record().WaitForRadioData(3, kWait));
    // 'x' 0 0001 1110 1 and 'z' 0 0101 1110 1 at 19200 read at 9600: data samples at sender
    // bits 3 5 7 9 11.. read 0 then ones, 0xFE; the stop sample at 19 is past both.
    EXPECT_EQ(Record().RadioData(), "\xFEy\xFE");
}

struct SWrongHost {
    std::uint32_t baud;
    const char* received;  // what the modem at 9600 takes from "+++"
};

TEST_P(LineRate, HostAtAnotherRateCannotEnterCommandMode) {
    // Worked out in kWaveCases.
    const SWrongHost hosts[] = {{19200, "\xCE\xFF"}, {4800, "\x9E\x86\x9E\x86\x9E\x86"}};
    for (const SWrongHost& h : hosts) {
        SCOPED_TRACE(h.baud);
        Start(FastConfig(), Framing(h.baud));
        host.KeepSilence(2 * kGuard);
        host.Send("+++");
        const std::string expected = h.received;
        ASSERT_TRUE(Record().WaitForRadioData(expected.size(), kWait));
        EXPECT_EQ(Record().RadioData(), expected);
        EXPECT_EQ(modem->Mode(), SimMode::Transparent);
        EXPECT_EQ(Record().EventCount(SimEventKind::EscapeAccepted), 0u);

        // At the modem's rate the same host gets in.
        ASSERT_TRUE(host.Port().ApplySettings(Framing(9600)));
        EXPECT_EQ(host.Escape(kGuard), "OK\r");
        EXPECT_EQ(host.Command("ATVR"), "10A5\r");
        host.Close();
        link.reset();
    }
}

TEST_P(LineRate, HostAtAnotherRateHearsTheModemGarbled) {
    // Long enough for the host to change its rate between the escape and the OK.
    constexpr std::chrono::milliseconds kLongGuard{300};
    SSimConfig config = FastConfig();
    config.guardTimeMs = kLongGuard.count();
    Start(config);
    host.KeepSilence(2 * kLongGuard);
    host.Send("+++");
    ASSERT_TRUE(Record().WaitUntil([](const auto& v) { return v.received.size() >= 3; }, kWait));
    ASSERT_TRUE(host.Port().ApplySettings(Framing(38400)));
    std::optional<SimTime> changed;
    ASSERT_TRUE(Record().WaitUntil(
        [&](const auto& v) {
            for (const SSimEvent& e : v.events)
                if (e.kind == SimEventKind::HostSettings && e.detail == "38400 baud 8N1")
                    changed = e.time;
            return changed.has_value();
        },
        kWait));

    // "OK\r" at 9600 read at 38400, worked out in kWaveCases.
    EXPECT_EQ(host.ReadBytes(7), (Bytes{0xF8, 0x80, 0x78, 0x78, 0x78, 0xF8, 0x00}));
    std::optional<SSimEvent> accepted = Record().WaitForEvent(SimEventKind::EscapeAccepted, kWait);
    ASSERT_TRUE(accepted);
    EXPECT_LT(*changed, accepted->time) << "the host's new rate came after the OK";
    EXPECT_EQ(Record().Sent().size(), 3u);

    ASSERT_TRUE(host.Port().ApplySettings(Framing(9600)));
    EXPECT_EQ(host.Command("ATVR"), "10A5\r");
}

SIM_TRANSPORTS(LineRate);

}  // namespace
