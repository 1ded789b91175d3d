// The bit-level line taken step by step: bytes appear when the receiver samples their stop
// bit, a pause lets the receiver start afresh, and a receiver may change its rate mid-way.
#include "sim/UartLine.h"

#include <gtest/gtest.h>

#include "sim/LineRate.h"

namespace {

using sim::CUartLine;
using Tick = CUartLine::Tick;

SPortSettings Framing(std::uint32_t baud) {
    SPortSettings s;
    s.baudRate = baud;
    return s;
}

// Ticks per bit at these rates.
constexpr Tick kBit9600 = CUartLine::kTicksPerSecond / 9600;    // 768
constexpr Tick kBit38400 = CUartLine::kTicksPerSecond / 38400;  // 192

TEST(UartLine, BytesAppearWhenTheirStopBitIsSampled) {
    CUartLine line(Framing(38400));
    for (char c : std::string("OK\r"))
        line.Send(static_cast<std::uint8_t>(c), Framing(9600), 0);

    // The first byte ends with its stop sample 9.5 receiver bits after the edge at 0.
    const Tick first = 19 * kBit38400 / 2;
    EXPECT_EQ(line.NextByteAt(), first);
    EXPECT_EQ(line.Receive(first - 1), "");
    EXPECT_EQ(line.Receive(first), "\xF8");

    // Taken a tick at a time, the rest is what the whole burst gives.
    std::string rest;
    for (Tick t = first; t <= 31 * kBit9600; ++t)
        rest += line.Receive(t);
    EXPECT_EQ("\xF8" + rest, CarryAcrossRates("OK\r", Framing(9600), Framing(38400)));
    EXPECT_FALSE(line.NextByteAt());
    EXPECT_TRUE(line.Idle(30 * kBit9600));
}

TEST(UartLine, APauseLetsTheReceiverStartAfresh) {
    // Back to back, 'K' starts while the receiver is still in a byte begun inside 'O'; after
    // a pause both read as if each came alone.
    const std::string alone = CarryAcrossRates("O", Framing(9600), Framing(38400)) +
                              CarryAcrossRates("K", Framing(9600), Framing(38400));
    const std::string together = CarryAcrossRates("OK", Framing(9600), Framing(38400));
    EXPECT_NE(alone, together);

    CUartLine line(Framing(38400));
    line.Send('O', Framing(9600), 0);
    std::string got = line.Receive(20 * kBit9600);
    line.Send('K', Framing(9600), 20 * kBit9600);
    got += line.Receive(40 * kBit9600);
    EXPECT_EQ(got, alone);
}

TEST(UartLine, ACharacterNeverStartsBeforeWhatWasReceived) {
    // The receiver took the idle line up to tick 5000 as mark; a character asked to start
    // earlier starts there instead and reads as it would alone.
    CUartLine line(Framing(9600));
    EXPECT_EQ(line.Receive(5000), "");
    line.Send('A', Framing(9600), 100);
    EXPECT_EQ(line.NextByteAt(), 5000 + 19 * kBit9600 / 2);
    EXPECT_EQ(line.Receive(5000 + 10 * kBit9600), "A");
}

TEST(UartLine, TheReceiverCanChangeItsRateMidway) {
    // The host's port goes from 38400 to the modem's 9600 after the first byte of "OK\r"
    // (line bits 0 1111 0010 1 | 0 1101 0010 1 | 0 1011 0000 1). It is out of step until the
    // line goes idle: the first byte's stop sample was at bit 2.375, the next falling edge is
    // at bit 5; data at 6.5 .. 13.5 read 0 1 0 1 0 1 1 0 = 0x6A, stop 14.5. Edge 15: data at
    // 16.5 .. 23.5 read 0 1 0 1 0 1 0 1 = 0xAA, stop 24.5. Edge 25: bits 26..28 are 0, then
    // the stop bit and idle: 0xF8.
    CUartLine line(Framing(38400));
    for (char c : std::string("OK\r"))
        line.Send(static_cast<std::uint8_t>(c), Framing(9600), 0);
    EXPECT_EQ(line.Receive(3 * kBit9600), "\xF8");
    line.SetReceiver(Framing(9600));
    EXPECT_EQ(line.Receive(40 * kBit9600), "\x6A\xAA\xF8");

    // Once the line is idle, it reads at the new rate from the next start bit on.
    line.Send('A', Framing(9600), 50 * kBit9600);
    EXPECT_EQ(line.Receive(60 * kBit9600), "A");
}

TEST(UartLine, TicksAndDurations) {
    EXPECT_EQ(CUartLine::TicksIn(std::chrono::seconds(1)), CUartLine::kTicksPerSecond);
    EXPECT_EQ(CUartLine::DurationOf(CUartLine::kTicksPerSecond), std::chrono::seconds(1));
    EXPECT_EQ(CUartLine::TicksIn(std::chrono::hours(100)), 360000 * CUartLine::kTicksPerSecond);
    for (Tick t : {Tick{1}, Tick{192}, Tick{12345}, Tick{73728}, Tick{1} << 40})
        EXPECT_GE(CUartLine::TicksIn(CUartLine::DurationOf(t)), t) << t;
    EXPECT_EQ(CUartLine::TicksIn(-std::chrono::seconds(1)), 0);
}

}  // namespace
