// A modem that starts up while the host holds a break enters command mode at its own rate and
// says "OK\r"; a host listening at 38400 hears that as the modem's rate would make it.
// In-process only: a pseudo-terminal carries no break.
#include <gtest/gtest.h>

#include "SimHost.h"
#include "sim/LineRate.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

SPortSettings Framing(std::uint32_t baud) {
    SPortSettings s;
    s.baudRate = baud;
    return s;
}

SSimConfig Config(std::uint64_t rateIndex, bool pacing) {
    SSimConfig config;
    config.guardTimeMs = 50;
    config.pacing = pacing;
    config.replyLatency = 1ms;
    config.rateIndex = rateIndex;
    return config;
}

class BreakReset : public ::testing::Test {
  protected:
    void Start(const SSimConfig& config, std::uint32_t hostBaud) {
        modem = std::make_shared<CSimModem>(config);
        link = std::make_unique<CSimLink>(modem, SimTransport::InProcess);
        ASSERT_TRUE(host.Open(link->PortName(), Framing(hostBaud)));
    }
    void Stop() {
        host.Close();
        link.reset();
    }
    void TearDown() override {
        if (HasFailure() && modem)
            std::cerr << "modem log:\n" << modem->Record().Describe();
    }

    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CSimLink> link;
    CSimHost host;
};

struct SRateCase {
    std::uint64_t rateIndex;
    std::uint32_t modemBaud;
    std::uint32_t hostBaud;
    Bytes heard;  // what the host's UART makes of "OK\r" (worked out in LineRateTest.cpp)
};

const SRateCase kRateCases[] = {
    {3, 9600, 38400, {0xF8, 0x80, 0x78, 0x78, 0x78, 0xF8, 0x00}},
    {4, 19200, 38400, {0xFE, 0x98, 0x9E, 0x98, 0xE6, 0x80}},
    {0, 1200, 38400, Bytes(10, 0x00)},
    {7, 115200, 38400, {0xB3}},
    {5, 38400, 38400, {'O', 'K', '\r'}},
    {3, 9600, 9600, {'O', 'K', '\r'}},
};

TEST_F(BreakReset, ResetUnderBreakAnswersAtTheModemsRate) {
    for (bool pacing : {false, true}) {
        for (const SRateCase& c : kRateCases) {
            SCOPED_TRACE(::testing::Message() << "modem " << c.modemBaud << ", host " << c.hostBaud
                                              << (pacing ? ", paced" : ", unpaced"));
            Start(Config(c.rateIndex, pacing), c.hostBaud);
            ASSERT_TRUE(host.Port().SetBreak());
            modem->Reset();

            EXPECT_EQ(host.ReadBytes(c.heard.size()), c.heard);
            std::optional<SSimEvent> event =
                modem->Record().WaitForEvent(SimEventKind::BreakAtPowerOn, kWait);
            ASSERT_TRUE(event);
            EXPECT_EQ(event->reply, "OK\r");
            EXPECT_EQ(modem->Mode(), SimMode::Command);
            ASSERT_TRUE(modem->Record().WaitUntil(
                [](const CSimRecord::SView& v) { return v.sent.size() >= 3; }, kWait));
            std::string sent;
            for (const STimedByte& b : modem->Record().Sent())
                sent += static_cast<char>(b.byte);
            EXPECT_EQ(sent, "OK\r");

            // At the modem's rate the host talks to it in command mode, with nothing else
            // left on the line.
            ASSERT_TRUE(host.Port().ClearBreak());
            ASSERT_TRUE(host.Port().ApplySettings(Framing(c.modemBaud)));
            EXPECT_EQ(host.Command("ATVR"), "10A5\r");
            EXPECT_EQ(host.Command("ATBD"), std::to_string(c.rateIndex) + "\r");
            Stop();
        }
    }
}

TEST_F(BreakReset, GarbledOutputTakesTheModemsLineTime) {
    // At 1200 baud the last 0x00 comes from the run of spaces that starts at bit 25 of
    // "OK\r", so it cannot arrive sooner than 25 bit times after the OK starts, paced or not.
    for (bool pacing : {false, true}) {
        SCOPED_TRACE(pacing ? "paced" : "unpaced");
        Start(Config(0, pacing), 38400);
        ASSERT_TRUE(host.Port().SetBreak());
        const auto reset = std::chrono::steady_clock::now();
        modem->Reset();
        EXPECT_EQ(host.ReadBytes(10), Bytes(10, 0x00));
        EXPECT_GE(std::chrono::steady_clock::now() - reset,
                  std::chrono::duration<double>(25.0 / 1200));
        Stop();
    }
}

TEST_F(BreakReset, PowerOnUnderBreakUsesTheStoredRate) {
    Start(Config(3, true), 38400);
    ASSERT_TRUE(modem->SetValue(ParamLayer::Stored, "BD", SParamValue::Number(4)));
    modem->PowerOff();
    ASSERT_TRUE(host.Port().SetBreak());
    modem->PowerOn();
    EXPECT_EQ(modem->LineRate(), 19200u);
    EXPECT_EQ(host.ReadBytes(6), (Bytes{0xFE, 0x98, 0x9E, 0x98, 0xE6, 0x80}));
    ASSERT_TRUE(host.Port().ClearBreak());
    ASSERT_TRUE(host.Port().ApplySettings(Framing(19200)));
    EXPECT_EQ(host.Command("ATBD"), "4\r");
}

TEST_F(BreakReset, ResetWithoutBreakStaysQuiet) {
    Start(Config(3, false), 9600);
    ASSERT_EQ(host.Escape(50ms), "OK\r");
    modem->Record().Clear();
    modem->Reset();
    host.RestartSilence();
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
    EXPECT_EQ(modem->Record().EventCount(SimEventKind::BreakAtPowerOn), 0u);
    // The first thing the host hears after the reset is the OK of its next escape.
    EXPECT_EQ(host.Escape(50ms), "OK\r");
    EXPECT_EQ(modem->Record().Sent().size(), 3u);
}

TEST_F(BreakReset, TheProgramsWaitWithTheBreakPulsed) {
    // The host at 38400 releases and re-asserts the break between reads; the reset comes
    // while it is held.
    Start(Config(3, true), 38400);
    ASSERT_TRUE(host.Port().SetBreak());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(host.Port().ClearBreak());
        ASSERT_TRUE(host.Port().SetBreak());
        EXPECT_TRUE(host.ReadBytes(1, 1).empty());
    }
    modem->Reset();
    EXPECT_EQ(host.ReadBytes(7), (Bytes{0xF8, 0x80, 0x78, 0x78, 0x78, 0xF8, 0x00}));
    ASSERT_TRUE(host.Port().ClearBreak());
    ASSERT_TRUE(host.Port().ApplySettings(Framing(9600)));
    EXPECT_EQ(host.Command("ATVR"), "10A5\r");
}

}  // namespace
