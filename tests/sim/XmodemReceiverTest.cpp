// The XMODEM-CRC receiver on its own, with the times given: requests, time-outs, the error
// limit, wrapping block numbers and the end of a transfer.
#include <gtest/gtest.h>

#include "BootHost.h"
#include "sim/XmodemReceiver.h"

namespace {

using namespace std::chrono_literals;
using sim::CXmodemReceiver;

const SimTime t0{};

// Feeds the bytes one at a time, all at the same moment, and keeps the last step that replied,
// delivered data or made a note, so silent steps in between do not hide the outcome.
CXmodemReceiver::SStep Feed(CXmodemReceiver& receiver, const ByteString& bytes, SimTime at) {
    CXmodemReceiver::SStep last;
    for (std::uint8_t b : bytes) {
        CXmodemReceiver::SStep step = receiver.Receive(b, at);
        if (!step.reply.empty() || step.data || !step.note.empty())
            last = std::move(step);
    }
    return last;
}

TEST(XmodemReceiver, AsksForCrcModeEverySecondUntilItGivesUp) {
    CXmodemReceiver receiver;
    // Start sends the first "C"; each Tick from 1 s up to 59 s sends another, 60 in all, and the
    // tick at 60 s gives up.
    EXPECT_EQ(receiver.Start(t0).reply, "C");
    EXPECT_EQ(receiver.Deadline(), t0 + 1s);
    EXPECT_EQ(receiver.Tick(t0 + 999ms).reply, "");
    SimTime t = t0;
    for (int i = 2; i <= 60; ++i) {
        t += 1s;
        EXPECT_EQ(receiver.Tick(t).reply, "C") << i;
    }
    const CXmodemReceiver::SStep last = receiver.Tick(t + 1s);
    EXPECT_EQ(last.reply, "");
    EXPECT_EQ(last.note, "aborted: no sender");
    EXPECT_EQ(receiver.GetState(), CXmodemReceiver::State::Aborted);
    EXPECT_FALSE(receiver.Deadline());
}

TEST(XmodemReceiver, BlockCutShortIsAnsweredWithNakAfterASecond) {
    CXmodemReceiver receiver;
    receiver.Start(t0);
    ByteString block = XmodemBlock(1, SomeBytes(128, 1));
    // The first 50 bytes of the block stop arriving at 10 ms; the NAK (0x15) comes one second
    // later, at 1010 ms and not 1009 ms.
    const ByteString part(block.begin(), block.begin() + 50);
    EXPECT_EQ(Feed(receiver, part, t0 + 10ms).reply, "");
    EXPECT_EQ(receiver.Tick(t0 + 1009ms).reply, "");
    EXPECT_EQ(receiver.Tick(t0 + 1010ms).reply, "\x15");
    // The whole block, sent afresh, is then acknowledged (0x06) and its data delivered.
    const CXmodemReceiver::SStep step = Feed(receiver, block, t0 + 2s);
    EXPECT_EQ(step.reply, "\x06");
    ASSERT_TRUE(step.data);
    EXPECT_EQ(*step.data, SomeBytes(128, 1));
}

TEST(XmodemReceiver, NoNextBlockWithinTenSecondsIsAnsweredWithNak) {
    CXmodemReceiver receiver;
    receiver.Start(t0);
    EXPECT_EQ(Feed(receiver, XmodemBlock(1, {}), t0).reply, "\x06");
    EXPECT_EQ(receiver.Tick(t0 + 9999ms).reply, "");
    // After the ACK at t0, the receiver waits ten seconds for block 2 before sending a NAK.
    EXPECT_EQ(receiver.Tick(t0 + 10s).reply, "\x15");
    EXPECT_EQ(Feed(receiver, XmodemBlock(2, {}), t0 + 11s).reply, "\x06");
}

TEST(XmodemReceiver, GivesUpAfterTenNaksOfOneBlock) {
    CXmodemReceiver receiver;
    receiver.Start(t0);
    ByteString bad = XmodemBlock(1, SomeBytes(128, 2));
    // Flipping the last byte spoils the block's check, so every copy is refused.
    bad.back() ^= 0xFF;
    for (int i = 1; i <= CXmodemReceiver::kMaxErrors; ++i)
        EXPECT_EQ(Feed(receiver, bad, t0).reply, "\x15") << i;
    // One more bad copy past kMaxErrors aborts the transfer with two CAN bytes (0x18) instead of a
    // NAK.
    const CXmodemReceiver::SStep last = Feed(receiver, bad, t0);
    EXPECT_EQ(last.reply, "\x18\x18");
    EXPECT_EQ(last.note, "aborted: too many errors");
    EXPECT_EQ(receiver.GetState(), CXmodemReceiver::State::Aborted);
}

TEST(XmodemReceiver, BlockNumbersWrapAfter255) {
    CXmodemReceiver receiver;
    receiver.Start(t0);
    for (unsigned k = 1; k <= 258; ++k) {
        const CXmodemReceiver::SStep step =
            Feed(receiver, XmodemBlock(static_cast<std::uint8_t>(k), SomeBytes(128, k)), t0);
        ASSERT_EQ(step.reply, "\x06") << k;
        ASSERT_TRUE(step.data);
        EXPECT_EQ(*step.data, SomeBytes(128, k));
    }
    // EOT (0x04) is acknowledged and ends the transfer.
    EXPECT_EQ(Feed(receiver, {0x04}, t0).reply, "\x06");
    EXPECT_EQ(receiver.GetState(), CXmodemReceiver::State::Complete);
    EXPECT_EQ(receiver.BlocksTaken(), 258u);
}

TEST(XmodemReceiver, FirstBlockMustBeOne) {
    CXmodemReceiver receiver;
    receiver.Start(t0);
    // Block number 0 as the first block aborts the transfer with two CAN bytes.
    const CXmodemReceiver::SStep step = Feed(receiver, XmodemBlock(0, {}), t0);
    EXPECT_EQ(step.reply, "\x18\x18");
    EXPECT_EQ(receiver.GetState(), CXmodemReceiver::State::Aborted);
}

TEST(XmodemReceiver, NoiseBetweenBlocksAndASingleCanAreIgnored) {
    CXmodemReceiver receiver;
    receiver.Start(t0);
    // The two CAN bytes here are not adjacent, so neither counts as a cancel; two in a row after
    // block 1 do.
    EXPECT_EQ(Feed(receiver, {'x', 0x18, 'y', 0x18}, t0).reply, "");
    EXPECT_EQ(receiver.GetState(), CXmodemReceiver::State::Running);
    EXPECT_EQ(Feed(receiver, XmodemBlock(1, {}), t0).reply, "\x06");
    EXPECT_EQ(Feed(receiver, {0x18, 0x18}, t0).note, "aborted: cancelled by the sender");
}

TEST(XmodemReceiver, EmptyTransfer) {
    CXmodemReceiver receiver;
    receiver.Start(t0);
    // EOT before any block completes the transfer with no blocks taken.
    EXPECT_EQ(Feed(receiver, {0x04}, t0).reply, "\x06");
    EXPECT_EQ(receiver.GetState(), CXmodemReceiver::State::Complete);
    EXPECT_EQ(receiver.BlocksTaken(), 0u);
}

}  // namespace
