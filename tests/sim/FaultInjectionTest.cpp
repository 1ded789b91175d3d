// Faults a test can inject: lost replies, garbage, bad API checksums and refused parameters.
#include "SimFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FaultInjection : public SimModemTest {};

// SilenceNextReplies(n) swallows the next n replies, but the commands behind them still take
// effect. Here the escape's OK is the one swallowed, so the record marks the EscapeAccepted event
// "silenced" while the host hears nothing.
TEST_P(FaultInjection, SilentRepliesAreLostButTheCommandsRun) {
    Start(FastConfig());
    modem->SilenceNextReplies(1);
    host.KeepSilence(2 * kGuard);
    host.Send("+++");
    std::optional<SSimEvent> accepted = Record().WaitForEvent(SimEventKind::EscapeAccepted, kWait);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->detail, "silenced");

    // Two more silenced replies swallow the OKs for the set and the apply. The ATCH query's answer
    // is therefore the first thing the host reads, and CH is 0x0F because ATAC still applied the
    // set.
    modem->SilenceNextReplies(2);
    host.Send("ATCH 0F\r");
    host.Send("ATAC\r");
    EXPECT_EQ(host.Command("ATCH"), "F\r") << "the first line the host reads";
    std::vector<SSimEvent> commands = Record().Events(SimEventKind::AtCommand);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].detail, "silenced");
    EXPECT_EQ(commands[1].detail, "silenced");
    EXPECT_EQ(commands[2].detail, "");
    EXPECT_EQ(*modem->Value(ParamLayer::Current, "CH"), SParamValue::Number(0x0F));
}

TEST_P(FaultInjection, GarbageReplyOnce) {
    Start(FastConfig());
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    // With no argument, GarbleNextReply replaces a single reply with its default garbage, and the
    // same query answers normally straight after. With a string argument, that string is sent in
    // place of the reply.
    modem->GarbleNextReply();
    EXPECT_EQ(host.Command("ATVR"), "#$%\r");
    EXPECT_EQ(host.Command("ATVR"), "10A5\r");
    modem->GarbleNextReply("\x01\x02\r");
    EXPECT_EQ(host.Command("ATHV"), "\x01\x02\r");
    // Event 0 is the first ATVR, the one whose reply was garbled.
    EXPECT_EQ(Record().Events(SimEventKind::AtCommand)[0].detail, "garbled");
}

TEST_P(FaultInjection, RefusedParameterAnswersError) {
    Start(FastConfig());
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    // The refusal is set as "ch" and lifted as "CH", so the test expects names to match regardless
    // of case. While refused, a set answers ERROR and CH keeps C, yet other parameters such as ID
    // still accept sets.
    modem->RefuseParameter("ch");
    EXPECT_EQ(host.Command("ATCH 0F"), "ERROR\r");
    EXPECT_EQ(host.Command("ATCH"), "C\r");
    EXPECT_EQ(host.Command("ATID 1"), "OK\r");
    modem->RefuseParameter("CH", false);
    EXPECT_EQ(host.Command("ATCH 0F"), "OK\r");
}

TEST_P(FaultInjection, ApiFaults) {
    SSimConfig config = FastConfig();
    config.apiMode = 1;
    Start(config);

    // Only the checksum byte of the next outgoing frame is spoiled. ReadApiFrame still returns the
    // payload and reports the bad sum through checksumOk, and the next frame's sum is good again.
    modem->CorruptNextApiChecksum();
    host.Send(MakeApiFrame({0x08, 0x01, 'V', 'R'}, false));
    bool checksumOk = true;
    EXPECT_EQ(ReadApiFrame(host, false, &checksumOk),
              (Bytes{0x88, 0x01, 'V', 'R', 0x00, 0x10, 0xA5}));
    EXPECT_FALSE(checksumOk);
    host.Send(MakeApiFrame({0x08, 0x02, 'V', 'R'}, false));
    EXPECT_EQ(ReadApiFrame(host, false, &checksumOk),
              (Bytes{0x88, 0x02, 'V', 'R', 0x00, 0x10, 0xA5}));
    EXPECT_TRUE(checksumOk);

    // In API mode a refused set answers with status byte 3 in place of AT mode's ERROR, and no
    // value follows.
    modem->RefuseParameter("CH");
    host.Send(MakeApiFrame({0x08, 0x03, 'C', 'H', 0x0F}, false));
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x88, 0x03, 'C', 'H', 0x03}));

    // The reply to frame id 4 is dropped, so the first frame read answers id 5.
    modem->SilenceNextReplies(1);
    host.Send(MakeApiFrame({0x08, 0x04, 'H', 'V'}, false));
    host.Send(MakeApiFrame({0x08, 0x05, 'H', 'V'}, false));
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x88, 0x05, 'H', 'V', 0x00, 0x18, 0x46}));
}

SIM_TRANSPORTS(FaultInjection);

}  // namespace
