// API mode from a host on the line: known frames, status codes, queued and immediate sets,
// escaping, bad checksums, and the escape into AT command mode next to frames.
#include "SimFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// FastConfig with the chosen API mode; the tests use 1 for plain frames and 2 for escaped ones.
SSimConfig ApiConfig(std::uint64_t mode) {
    SSimConfig config = FastConfig();
    config.apiMode = mode;
    return config;
}

class ApiMode : public SimModemTest {
  protected:
    // Dereferences the looked-up value, so the named parameter must exist.
    SParamValue Value(ParamLayer layer, const char* name) { return *modem->Value(layer, name); }
};

TEST_P(ApiMode, AnswersTheVersionQueryFrame) {
    Start(ApiConfig(1));
    EXPECT_EQ(modem->Mode(), SimMode::Api);
    // The plain QueryVr frame; the 11 bytes back equal the ResponseVr vector of the frame tests.
    host.Send(Bytes{0x7E, 0x00, 0x04, 0x08, 0x01, 0x56, 0x52, 0x4E});
    EXPECT_EQ(host.ReadBytes(11),
              (Bytes{0x7E, 0x00, 0x07, 0x88, 0x01, 0x56, 0x52, 0x00, 0x10, 0xA5, 0x19}));
}

// Requests use frame type 0x08 and answers 0x88 with the same id and command; the byte after the
// command is the status: 0 for success, 2 for an unknown command, 3 for an out-of-range, read-only
// or too long value or a value given to AC.
struct SFrameCase {
    const char* what;
    Bytes request;   // frame data
    Bytes response;  // frame data
};

// Run in order.
const SFrameCase kFrames[] = {
    {"query number", {0x08, 0x02, 'C', 'H'}, {0x88, 0x02, 'C', 'H', 0x00, 0x0C}},
    {"query text", {0x08, 0x03, 'N', 'I'}, {0x88, 0x03, 'N', 'I', 0x00, ' '}},
    {"query serial", {0x08, 0x04, 'S', 'L'}, {0x88, 0x04, 'S', 'L', 0x00, 0x40, 0xB1, 0xC2, 0xD3}},
    {"unknown command", {0x08, 0x05, 'Z', 'Z'}, {0x88, 0x05, 'Z', 'Z', 0x02}},
    {"out of range", {0x08, 0x06, 'C', 'H', 0x1B}, {0x88, 0x06, 'C', 'H', 0x03}},
    {"read-only", {0x08, 0x07, 'V', 'R', 0x01}, {0x88, 0x07, 'V', 'R', 0x03}},
    {"too long", {0x08, 0x08, 'D', 'L', 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x88, 0x08, 'D', 'L', 0x03}},
    {"lower-case set", {0x08, 0x09, 'c', 'h', 0x0F}, {0x88, 0x09, 'c', 'h', 0x00}},
    {"query after set", {0x08, 0x0A, 'C', 'H'}, {0x88, 0x0A, 'C', 'H', 0x00, 0x0F}},
    {"text set", {0x08, 0x0B, 'N', 'I', 'R', '1'}, {0x88, 0x0B, 'N', 'I', 0x00}},
    {"apply with value", {0x08, 0x0C, 'A', 'C', 0x01}, {0x88, 0x0C, 'A', 'C', 0x03}},
    {"leave", {0x08, 0x0D, 'C', 'N'}, {0x88, 0x0D, 'C', 'N', 0x00}},
    {"frame id zero", {0x08, 0x00, 'H', 'V'}, {0x88, 0x00, 'H', 'V', 0x00, 0x18, 0x46}},
};

TEST_P(ApiMode, StatusAndValueOfEachCommand) {
    Start(ApiConfig(1));
    // The cases depend on each other: the lower-case set of CH to 0x0F is what the next query
    // returns, and the NI set feeds the check below.
    for (const SFrameCase& c : kFrames) {
        host.Send(MakeApiFrame(c.request, false));
        EXPECT_EQ(ReadApiFrame(host, false), c.response) << c.what;
    }
    // Sets change only the current layer: CH is 0x0F there but still 0x0C stored, and CN leaves
    // the modem in API mode.
    EXPECT_EQ(Value(ParamLayer::Current, "CH"), SParamValue::Number(0x0F));
    EXPECT_EQ(Value(ParamLayer::Current, "NI"), SParamValue::Text("R1"));
    EXPECT_EQ(Value(ParamLayer::Stored, "CH"), SParamValue::Number(0x0C));
    EXPECT_EQ(modem->Mode(), SimMode::Api);
}

// A key is set like any value but never reported: a query answers status 0 without data.
TEST_P(ApiMode, AKeyIsTakenAndNeverReported) {
    SSimConfig config = ApiConfig(1);
    config.params.push_back({"KY", ParamKind::Bytes, 0, 16, SParamValue::Text({}), false, true});
    Start(config);
    host.Send(MakeApiFrame({0x08, 0x01, 'K', 'Y', 0x01, 0x02}, false));
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x88, 0x01, 'K', 'Y', 0x00}));
    host.Send(MakeApiFrame({0x08, 0x02, 'K', 'Y'}, false));
    // The query answers status 0 with no value, although the current layer holds the two bytes.
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x88, 0x02, 'K', 'Y', 0x00}));
    EXPECT_EQ(Value(ParamLayer::Current, "KY"), SParamValue::Text("\x01\x02"));
}

TEST_P(ApiMode, QueuedValuesWaitForApplyAndWriteStores) {
    Start(ApiConfig(1));
    auto exchange = [&](Bytes request) {
        host.Send(MakeApiFrame(request, false));
        return ReadApiFrame(host, false);
    };
    // Type 0x09 queues the value: status 0, yet the current ID stays 0x3332 until AC.
    EXPECT_EQ(exchange({0x09, 0x01, 'I', 'D', 0x12, 0x34}), (Bytes{0x88, 0x01, 'I', 'D', 0x00}));
    EXPECT_EQ(Value(ParamLayer::Current, "ID"), SParamValue::Number(0x3332));
    // A query of the same type returns the queued 0x1234.
    EXPECT_EQ(exchange({0x09, 0x02, 'I', 'D'}), (Bytes{0x88, 0x02, 'I', 'D', 0x00, 0x12, 0x34}));
    EXPECT_EQ(exchange({0x08, 0x03, 'A', 'C'}), (Bytes{0x88, 0x03, 'A', 'C', 0x00}));
    EXPECT_EQ(Value(ParamLayer::Current, "ID"), SParamValue::Number(0x1234));
    // AC applied the queue to the current layer only; WR then stores it, and RE followed by AC
    // brings the current ID back to 0x3332 although 0x1234 is stored.
    EXPECT_EQ(Value(ParamLayer::Stored, "ID"), SParamValue::Number(0x3332));
    EXPECT_EQ(exchange({0x08, 0x04, 'W', 'R'}), (Bytes{0x88, 0x04, 'W', 'R', 0x00}));
    EXPECT_EQ(Value(ParamLayer::Stored, "ID"), SParamValue::Number(0x1234));
    EXPECT_EQ(exchange({0x08, 0x05, 'R', 'E'}), (Bytes{0x88, 0x05, 'R', 'E', 0x00}));
    EXPECT_EQ(exchange({0x08, 0x06, 'A', 'C'}), (Bytes{0x88, 0x06, 'A', 'C', 0x00}));
    EXPECT_EQ(Value(ParamLayer::Current, "ID"), SParamValue::Number(0x3332));
    EXPECT_EQ(Value(ParamLayer::Current, "AP"), SParamValue::Number(1)) << "AP's default here is 1";
}

TEST_P(ApiMode, EscapedFramesBothWays) {
    Start(ApiConfig(2));
    // Frame id 0x13 and the value 7D 11 all need escaping.
    host.Send(Bytes{0x7E, 0x00, 0x06, 0x08, 0x7D, 0x33, 0x49, 0x44, 0x7D, 0x5D, 0x7D, 0x31, 0xC9});
    EXPECT_EQ(host.ReadBytes(10),
              (Bytes{0x7E, 0x00, 0x05, 0x88, 0x7D, 0x33, 0x49, 0x44, 0x00, 0xD7}));
    EXPECT_EQ(Value(ParamLayer::Current, "ID"), SParamValue::Number(0x7D11));

    host.Send(Bytes{0x7E, 0x00, 0x04, 0x08, 0x7D, 0x5E, 0x49, 0x44, 0xEC});
    // Frame id 0x7E is escaped both ways, and the answer carries ID's value 7D 11 as 7D 5D 7D 31.
    EXPECT_EQ(host.ReadBytes(14), (Bytes{0x7E, 0x00, 0x07, 0x88, 0x7D, 0x5E, 0x49, 0x44, 0x00, 0x7D,
                                         0x5D, 0x7D, 0x31, 0xDE}));
}

TEST_P(ApiMode, FramesWithABadChecksumAreIgnored) {
    Start(ApiConfig(1));
    // Ends in 0x4F instead of QueryVr's 0x4E, so it gets no answer and only the HV frame is
    // counted.
    Bytes both{0x7E, 0x00, 0x04, 0x08, 0x01, 0x56, 0x52, 0x4F};
    Bytes good = MakeApiFrame({0x08, 0x02, 'H', 'V'}, false);
    both.insert(both.end(), good.begin(), good.end());
    host.Send(both);
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x88, 0x02, 'H', 'V', 0x00, 0x18, 0x46}));
    ASSERT_TRUE(Record().WaitForEvent(SimEventKind::ApiBadChecksum, kWait));
    // The logged event gives the rejected frame's data in hex.
    EXPECT_EQ(Record().Events(SimEventKind::ApiBadChecksum)[0].text, "08 01 56 52");
    EXPECT_EQ(Record().EventCount(SimEventKind::ApiFrame), 1u);
}

TEST_P(ApiMode, EscapeSequenceReachesAtCommandsAndCnReturnsToFrames) {
    Start(ApiConfig(1));
    // The escape after kGuard of silence answers OK and switches to command mode, where ATAP
    // reports the API mode 1.
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    EXPECT_EQ(modem->Mode(), SimMode::Command);
    EXPECT_EQ(host.Command("ATAP"), "1\r");
    EXPECT_EQ(host.Command("ATCN"), "OK\r");
    EXPECT_EQ(modem->Mode(), SimMode::Api);
    host.Send(MakeApiFrame({0x08, 0x01, 'V', 'R'}, false));
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x88, 0x01, 'V', 'R', 0x00, 0x10, 0xA5}));
}

TEST_P(ApiMode, WithoutTheEscapeOnlyFramesAreUnderstood) {
    SSimConfig config = ApiConfig(1);
    config.escapeSequence = false;
    Start(config);
    host.KeepSilence(2 * kGuard);
    host.Send("+++");
    // Waiting until the modem holds the three bytes makes the second silence start after the +++,
    // so it is framed by silence on both sides.
    ASSERT_TRUE(Record().WaitUntil(
        [](const CSimRecord::SView& v) { return v.received.size() == 3; }, kWait));
    host.KeepSilence(2 * kGuard);
    host.Send(MakeApiFrame({0x08, 0x01, 'V', 'R'}, false));
    // The first byte back starts the response: no "OK" came after the silence.
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x88, 0x01, 'V', 'R', 0x00, 0x10, 0xA5}));
    EXPECT_EQ(modem->Mode(), SimMode::Api);
}

// SIM_TRANSPORTS supplies the parameters for the TEST_P cases above.
SIM_TRANSPORTS(ApiMode);

}  // namespace
