// The escape into command mode, seen from a host on the line: silence measured by the modem,
// void sequences becoming data, and a modem without the escape.
#include "SimFixture.h"

namespace {

class EscapeSequence : public SimModemTest {};

TEST_P(EscapeSequence, AcceptedAfterSilenceOnBothSides) {
    Start(FastConfig());
    host.Send("hello");
    ASSERT_EQ(host.Escape(kGuard), "OK\r");

    std::optional<SSimEvent> accepted = Record().WaitForEvent(SimEventKind::EscapeAccepted, kWait);
    ASSERT_TRUE(accepted);
    EXPECT_GE(accepted->silenceBefore, kGuard);
    EXPECT_GE(accepted->silenceAfter, kGuard);
    EXPECT_EQ(modem->Mode(), SimMode::Command);
    EXPECT_EQ(Record().RadioData(), "hello");

    // The OK left no earlier than a guard time after the third character arrived.
    std::vector<STimedByte> received = Record().Received();
    std::vector<STimedByte> sent = Record().Sent();
    ASSERT_EQ(received.size(), 8u);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_GE(sent.front().time - received.back().time, kGuard);
}

struct SVoid {
    const char* name;
    const char* bytes;  // written in one go after a long silence
    const char* reason;
};

const SVoid kVoid[] = {
    {"TooEarlyAfterData", "x+++", "too early"},
    {"ByteWithinGuardTimeAfter", "+++y", "byte within guard time after"},
    {"FourthCharacter", "++++", "fourth character"},
    {"Interrupted", "+a+", "interrupted"},
};

TEST_P(EscapeSequence, VoidSequencesAreData) {
    Start(FastConfig());
    std::string data;
    for (const SVoid& v : kVoid) {
        SCOPED_TRACE(v.name);
        const std::size_t before = Record().EventCount(SimEventKind::EscapeRejected);
        host.KeepSilence(2 * kGuard);
        host.Send(v.bytes);
        data += v.bytes;
        std::optional<SSimEvent> rejected =
            Record().WaitForEvent(SimEventKind::EscapeRejected, kWait, before);
        ASSERT_TRUE(rejected);
        EXPECT_EQ(rejected->detail, v.reason);
        ASSERT_TRUE(Record().WaitForRadioData(data.size(), kWait));
        EXPECT_EQ(Record().RadioData(), data);
        EXPECT_EQ(modem->Mode(), SimMode::Transparent);
    }
    // None of them was answered: the first thing the host reads is the answer to a proper one.
    EXPECT_EQ(host.Escape(kGuard), "OK\r");
    EXPECT_EQ(Record().EventCount(SimEventKind::EscapeAccepted), 1u);
    EXPECT_EQ(host.Command("ATVR"), "10A5\r");
}

TEST_P(EscapeSequence, DisabledEscapeLeavesEverythingData) {
    SSimConfig config = FastConfig();
    config.escapeSequence = false;
    Start(config);
    host.KeepSilence(2 * kGuard);
    host.Send("+++");
    ASSERT_TRUE(Record().WaitForRadioData(3, kWait));
    host.KeepSilence(2 * kGuard);
    host.Send("ATVR\r");
    ASSERT_TRUE(Record().WaitForRadioData(8, kWait));
    EXPECT_EQ(Record().RadioData(), "+++ATVR\r");
    EXPECT_EQ(Record().EventCount(SimEventKind::EscapeAccepted), 0u);

    modem->SetEscapeSequenceEnabled(true);
    EXPECT_EQ(host.Escape(kGuard), "OK\r") << "nothing was sent before this OK";
}

SIM_TRANSPORTS(EscapeSequence);

// The one test on factory timing: guard time 1 s, command-mode time-out 10 s, paced output.
TEST(EscapeSequenceDefaults, OneSecondGuardTime) {
    auto modem = std::make_shared<CSimModem>();
    CSimLink link(modem, SimTransport::InProcess);
    CSimHost host;
    ASSERT_TRUE(host.Open(link.PortName()));
    const std::chrono::milliseconds guard(1000);
    ASSERT_EQ(host.Escape(guard), "OK\r");
    std::optional<SSimEvent> accepted =
        modem->Record().WaitForEvent(SimEventKind::EscapeAccepted, kWait);
    ASSERT_TRUE(accepted);
    EXPECT_GE(accepted->silenceBefore, guard);
    EXPECT_GE(accepted->silenceAfter, guard);
    EXPECT_GE(modem->Record().Sent().front().time - modem->Record().Received().back().time, guard);
    EXPECT_EQ(host.Command("ATGT"), "3E8\r");
    EXPECT_EQ(host.Command("ATCC"), "2B\r");
    EXPECT_EQ(host.Command("ATCT"), "64\r");
    EXPECT_EQ(host.Command("ATBD"), "3\r");
    EXPECT_EQ(modem->LineRate(), 9600u);
}

}  // namespace
