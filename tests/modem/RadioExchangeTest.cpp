// CRadio's AT and API exchanges against a scripted device on a real pty: what goes out on
// the line and how each kind of reply is taken.
#include "modem/Radio.h"

#include <gtest/gtest.h>

#include "serial/PerformanceTimer.h"
#include "support/ScriptedPeer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the encoded frame as a std::string, the form the peer writes and records, so expected
// line traffic can be built by concatenating frames; escaping is off unless asked.
std::string Frame(const Bytes& data, bool escaping = false) {
    Bytes f = EncodeApiFrame(data, escaping);
    return std::string(f.begin(), f.end());
}

// Each test gets a fresh scripted device on its own pty and a radio opened on the pty's slave
// side, so no line traffic carries over between tests.
class RadioExchange : public ::testing::Test {
  protected:
    // ASSERT_TRUE here ends the test before its body if the port cannot be opened.
    void SetUp() override {
        radio.SetPortName(peer.SlavePath());
        ASSERT_TRUE(radio.Open());
        // Short guard times: these tests are about the exchange, not the default timing.
        radio.SetGuardTimes(100, 50, '+');
    }

    // Declared before radio, so the pty exists when SetUp reads its slave path and outlives the
    // radio on destruction.
    CScriptedPeer peer;
    CRadio radio;
};

// Each reply is written at once and Purge drops whatever WaitForOk left unread, so one case's
// bytes never leak into the next; the silent case also checks that the port's time-out is back at
// the response time-out afterwards.
TEST_F(RadioExchange, WaitForOkTakesEachKindOfLine) {
    struct Case {
        const char* reply;
        int result;
    } cases[] = {
        {"OK\r", kReplyOk},       {"3E8 OK\r", kReplyOk},  // a line that merely ends in OK counts
        {"ERROR\r", kReplyError}, {"#$%\r", kReplyOther},
        {"\rOK\r", kReplyOk},  // a CR on a line shorter than two characters is kept
    };
    for (const Case& c : cases) {
        peer.WriteNow(c.reply);
        EXPECT_EQ(radio.WaitForOk(5000), c.result) << c.reply;
        radio.Purge();
    }
    // Silence: 16 after the time-out.
    PerformanceTimer timer;
    timer.Start();
    EXPECT_EQ(radio.WaitForOk(100), kReplyOther);
    EXPECT_GE(timer.Elapsed(), 100u);
    EXPECT_EQ(radio.Port().Timeout(), radio.ResponseTimeout());
}

// The peer's received record shows the wire form: command with trailing blanks cut, then the
// value, then CR, e.g. "ATID" and "3332" give "ATID3332\r".
TEST_F(RadioExchange, SendCommandWritesTheLineAndWaitsForOk) {
    peer.Reply("OK\r");
    EXPECT_TRUE(radio.SendCommand("ATID", std::string("3332")));
    peer.Reply("ERROR\r");
    EXPECT_FALSE(radio.SendCommand("ATCH  ", std::string("1A")));  // trailing blanks go
    peer.Reply("OK\r");
    EXPECT_TRUE(radio.SendCommand("ATWR"));
    EXPECT_EQ(peer.Received(), "ATID3332\rATCH1A\rATWR\r");
}

// The return value tells whether a reply line came, not whether the command succeeded: an "ERROR"
// line still gives true, with "ERROR" as the value.
TEST_F(RadioExchange, QueryCommandReadsOneReplyLine) {
    std::string reply;
    peer.Reply("10A5\r");
    EXPECT_TRUE(radio.QueryCommand("ATVR\r", reply));
    EXPECT_EQ(reply, "10A5");

    // A modem that echoes: the echo line is not the value.
    peer.Reply("ATNI\rNode 7\r");
    EXPECT_TRUE(radio.QueryCommand("ATNI\r", reply, ValueFormat::Text));
    EXPECT_EQ(reply, "Node 7");

    peer.Reply("ERROR\r");
    EXPECT_TRUE(radio.QueryCommand("ATZZ\r", reply));
    EXPECT_EQ(reply, "ERROR");

    // Only the first five characters go out.
    EXPECT_EQ(peer.Received(), "ATVR\rATNI\rATZZ\r");

    // A silent modem: false after one 600 ms read.
    peer.Reply("");
    // The silent case must take at least the 600 ms read, leave the reply empty and restore the
    // port's time-out.
    PerformanceTimer timer;
    timer.Start();
    EXPECT_FALSE(radio.QueryCommand("ATSH\r", reply));
    EXPECT_GE(timer.Elapsed(), 600u);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(radio.Port().Timeout(), radio.ResponseTimeout());
}

// Worked case: "1846" gives the type code "24", which is 0x18 in decimal, and the rest 0x846;
// "ERROR" clears both outputs, which start at 0xDEAD to prove they are written.
TEST_F(RadioExchange, HardwareVersionGivesTypeCodeAndRest) {
    struct Case {
        const char* reply;
        const char* typeCode;
        std::uint32_t remaining;
    } cases[] = {
        {"1846\r", "24", 0x846}, {"0\r", "0", 0},          {"A\r", "10", 0},
        {"A12\r", "10", 0x12},   {"FF03\r", "255", 0xF03}, {"ERROR\r", "", 0},
    };
    for (const Case& c : cases) {
        peer.Reply(c.reply);
        std::string typeCode;
        std::uint32_t remaining = 0xDEAD;
        radio.ReadHardwareVersion(typeCode, remaining);
        EXPECT_EQ(typeCode, c.typeCode) << c.reply;
        EXPECT_EQ(remaining, c.remaining) << c.reply;
    }
}

// One hex byte per line after "AT%F0\r"; "OK" ends the block and the count of stored bytes is
// returned.
TEST_F(RadioExchange, HexBlockReadsOneByteALine) {
    std::uint8_t block[8] = {};
    peer.Reply("1\rA5\r0\rFF\rOK\r");
    EXPECT_EQ(radio.ReadHexBlock(block, 8), 4);
    EXPECT_EQ(Bytes(block, block + 4), (Bytes{0x01, 0xA5, 0x00, 0xFF}));
    EXPECT_EQ(peer.Received(), "AT%F0\r");

    peer.Reply("ERROR\r");
    EXPECT_EQ(radio.ReadHexBlock(block, 8), 0);

    // The count ends the block even before "OK".
    peer.Reply("11\r22\r33\rOK\r");
    // With room for only two bytes the read stops early, leaving "33\rOK\r" on the line, which
    // Purge then drops before the next case.
    EXPECT_EQ(radio.ReadHexBlock(block, 2), 2);
    radio.Purge();

    // Silence ends it with what was stored.
    peer.Reply("7\r");
    EXPECT_EQ(radio.ReadHexBlock(block, 8), 1);
    EXPECT_EQ(block[0], 7);
}

// In AT mode leaving is "ATCN\r"; in API mode it is the AC command frame.
TEST_F(RadioExchange, ExitCommandModeSendsCnOrAc) {
    peer.Reply("OK\r");
    radio.ExitCommandMode();
    EXPECT_EQ(radio.ResponseTimeout(), 100u);
    radio.SetApiMode(true);
    peer.AnswerFrames(true);
    peer.Reply(Frame({0x88, 0x01, 'A', 'C', 0x00}));
    radio.ExitCommandMode();
    // 5 bytes of "ATCN\r" plus 8 for the unescaped AC frame: delimiter, two length bytes, four
    // data bytes and the checksum.
    ASSERT_TRUE(peer.WaitReceived(5 + 8));
    EXPECT_EQ(peer.Received(), "ATCN\r" + Frame({0x09, 0x01, 'A', 'C'}));
}

// Noise and a frame whose checksum was bumped by one come first; only the good frame is returned,
// stored whole, so 3 header bytes plus 7 data bytes fill 10 buffer bytes.
TEST_F(RadioExchange, ReadApiFrameSkipsGarbageAndBadChecksums) {
    radio.SetResponseTimeout(3000);
    std::string bad = Frame({0x88, 0x01, 'V', 'R', 0x00, 0x10});
    bad.back() = static_cast<char>(bad.back() + 1);
    peer.WriteNow("noise\x01\x02" + bad + Frame({0x88, 0x01, 'V', 'R', 0x00, 0x10, 0xA5}));
    std::uint8_t buffer[64] = {};
    std::uint16_t length = 0;
    ASSERT_EQ(radio.ReadApiFrame(buffer, &length), 0);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(Bytes(buffer, buffer + 10),
              (Bytes{0x7E, 0x00, 0x07, 0x88, 0x01, 'V', 'R', 0x00, 0x10, 0xA5}));

    // Silence: 1 after the response time-out.
    radio.SetResponseTimeout(100);
    EXPECT_EQ(radio.ReadApiFrame(buffer, &length), 1);
}

// The 200-byte frame cannot fit 16 bytes and is dropped; storage[4] is the frame id byte, 0x02,
// which tells the small frame apart, and the guard bytes past 16 must stay 0xCC.
TEST_F(RadioExchange, ReadApiFrameNeverWritesPastTheBuffer) {
    radio.SetResponseTimeout(3000);
    // A frame that claims 200 bytes, then a small good one; the buffer holds 16.
    Bytes big(200, 0x41);
    big[0] = 0x88;
    peer.WriteNow(Frame(big) + Frame({0x88, 0x02, 'I', 'D', 0x00, 0x33, 0x32}));
    std::vector<std::uint8_t> storage(16 + 8, 0xCC);
    std::span<std::uint8_t> buffer(storage.data(), 16);
    std::uint16_t length = 0;
    ASSERT_EQ(radio.ReadApiFrame(buffer, &length), 0);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(storage[4], 0x02);
    for (std::size_t i = 16; i < storage.size(); ++i)
        EXPECT_EQ(storage[i], 0xCC) << i;
}

// The reader undoes the escaping: after the 3 header bytes and the 5 bytes 88 01 I D 00, offsets 8
// and 9 hold the raw value 0x7E 0x11.
TEST_F(RadioExchange, EscapedFramesAreReadBack) {
    radio.SetApiEscaping(true);
    radio.SetResponseTimeout(3000);
    // Value 0x7E11 needs escaping on the line.
    peer.WriteNow(Frame({0x88, 0x01, 'I', 'D', 0x00, 0x7E, 0x11}, true));
    std::uint8_t buffer[32];
    std::uint16_t length = 0;
    ASSERT_EQ(radio.ReadApiFrame(buffer, &length), 0);
    EXPECT_EQ(buffer[8], 0x7E);
    EXPECT_EQ(buffer[9], 0x11);
}

// In API mode a value is sent as bytes of its format: Text as characters, Number "3332" as 33 32,
// Hex "0A0" as 0A 00; a nonzero status byte in the response gives false.
TEST_F(RadioExchange, ApiValuesTravelInTheFormatOfTheirKind) {
    radio.SetApiMode(true);
    radio.SetResponseTimeout(3000);
    peer.AnswerFrames(true);
    peer.Reply(Frame({0x88, 0x01, 'N', 'I', 0x00}));
    EXPECT_TRUE(radio.SendCommand("ATNI", std::string("Node 7"), ValueFormat::Text));
    peer.Reply(Frame({0x88, 0x01, 'I', 'D', 0x00}));
    EXPECT_TRUE(radio.SendCommand("ATID", std::string("3332")));
    peer.Reply(Frame({0x88, 0x01, 'K', 'Y', 0x03}));  // invalid parameter
    EXPECT_FALSE(radio.SendCommand("ATKY", std::string("0A0"), ValueFormat::Hex));
    ASSERT_TRUE(peer.WaitReceived(1));
    EXPECT_EQ(peer.Received(), Frame({0x09, 0x01, 'N', 'I', 'N', 'o', 'd', 'e', ' ', '7'}) +
                                   Frame({0x09, 0x01, 'I', 'D', 0x33, 0x32}) +
                                   Frame({0x09, 0x01, 'K', 'Y', 0x0A, 0x00}));

    std::string value;
    peer.Reply(Frame({0x88, 0x01, 'N', 'I', 0x00, 'B', 'e', 'n', 'c', 'h'}));
    EXPECT_TRUE(radio.QueryCommand("ATNI\r", value, ValueFormat::Text));
    EXPECT_EQ(value, "Bench");
    // A Number reply is shown without leading zeros, so the byte 0x0C reads back as "C".
    peer.Reply(Frame({0x88, 0x01, 'C', 'H', 0x00, 0x0C}));
    EXPECT_TRUE(radio.QueryCommand("ATCH\r", value));
    EXPECT_EQ(value, "C");
    peer.Reply(Frame({0x88, 0x01, 'X', 'X', 0x02}));
    EXPECT_FALSE(radio.QueryCommand("ATXX\r", value));
}

// These three frames are sent without waiting for any reply; the frame id given last appears
// second in each remote frame, and the command travels without its "AT" prefix.
TEST_F(RadioExchange, RemoteAndExplicitFrames) {
    radio.SendRemoteCommand(0x0013A20040A1B2C3ull, 0xFFFE, "ATNI", 0x52);
    radio.SendRemoteSetCommand(0x0013A20040A1B2C3ull, 0x1234, "NI", "X", ValueFormat::Text, 0x53);
    std::array<std::uint8_t, 19> header{};
    header[0] = 0x01;
    const std::uint8_t payload[] = {0xAA, 0xBB};
    radio.SendExplicitFrame(header, payload);
    const std::string expected =
        Frame({0x17, 0x52, 0x00, 0x13, 0xA2, 0x00, 0x40, 0xA1, 0xB2, 0xC3, 0xFF, 0xFE, 0x00, 'N',
               'I'}) +
        Frame({0x17, 0x53, 0x00, 0x13, 0xA2, 0x00, 0x40, 0xA1, 0xB2, 0xC3, 0x12, 0x34, 0x00, 'N',
               'I', 'X'}) +
        Frame({0x11, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB});
    ASSERT_TRUE(peer.WaitReceived(expected.size()));
    EXPECT_EQ(peer.Received(), expected);
}

// Three escape characters go out after the guard silence, and an "OK" answer leaves the radio out
// of API mode.
TEST_F(RadioExchange, EnterCommandModeSendsThreeCharactersAfterTheGuardTime) {
    radio.SetGuardTimes(100, 80, '*');
    peer.Reply("OK\r");
    PerformanceTimer timer;
    timer.Start();
    EXPECT_TRUE(radio.EnterCommandMode(false));
    EXPECT_GE(timer.Elapsed(), 90u);
    EXPECT_EQ(peer.Received(), "***");
    EXPECT_FALSE(radio.ApiMode());
}

TEST_F(RadioExchange, EnterCommandModeFindsAnApiModem) {
    // The escape sequence gets no answer; the API query does.
    peer.Reply("");
    peer.AnswerFrames(false);
    radio.SetResponseTimeout(3000);
    // The thread holds back the framed answer until the three escape characters have arrived, so
    // the escape gets no reply and only the following VR query frame is answered.
    std::thread switcher([&] {
        peer.WaitReceived(3);
        peer.AnswerFrames(true);
        peer.Reply(Frame({0x88, 0x01, 'V', 'R', 0x00, 0x10, 0xA5}));
    });
    radio.SetGuardTimes(100, 50, '+');
    EXPECT_TRUE(radio.EnterCommandMode(false));
    // Joined before the checks so the peer's record is complete and the thread has ended.
    switcher.join();
    EXPECT_TRUE(radio.ApiMode());
    EXPECT_EQ(peer.Received(), "+++" + Frame({0x08, 0x01, 'V', 'R'}));
}

// Each ReadRssi sends the byte 0x9C and reads two bytes; the raw values 49 and 22 come back scaled
// to 40 and 100.
TEST_F(RadioExchange, RssiByBinaryCommandIsScaled) {
    // A pty has no CTS: the command goes unacknowledged but the two bytes are still read.
    radio.SetBinaryMode(true);
    radio.SelectRssiCommand(false);
    peer.WriteNow(std::string("\x31\x00", 2));  // v = 49 -> 40
    std::uint32_t value = 0;
    EXPECT_EQ(radio.ReadRssi(value), 0);
    EXPECT_EQ(value, 40u);
    peer.WriteNow(std::string("\x16\x00", 2));  // v = 22 -> 100
    EXPECT_EQ(radio.ReadRssi(value), 0);
    EXPECT_EQ(value, 100u);
    EXPECT_EQ(peer.Received(), "\x9C\x9C");
    // Nothing at all: -2.
    EXPECT_EQ(radio.ReadRssi(value), -2);
}

}  // namespace
