// AT command mode from a host on the line: replies, pending/current/stored values, leaving
// and timing out, guard-time and command-character changes, echo and reply latency.
#include "SimFixture.h"

namespace {

using namespace std::chrono_literals;

// Fixture for the command-mode tests. Tests call Enter after Start because AT text sent in
// transparent mode goes to the radio as data, as AtcnLeavesCommandMode shows.
class AtCommand : public SimModemTest {
  protected:
    void Enter() { ASSERT_EQ(host.Escape(kGuard), "OK\r"); }
    // Dereferences the lookup's result, so callers pass only names the layer holds, such as "CH"
    // and "NI".
    SParamValue Value(ParamLayer layer, const char* name) { return *modem->Value(layer, name); }
};

// One command as typed, without its carriage return, and the whole reply the host reads back,
// carriage return included.
struct SExchange {
    const char* command;
    const char* reply;
};

// Run in order within one command-mode session.
const SExchange kExchanges[] = {
    {"AT", "OK\r"},
    {"at ", "OK\r"},
    {"ATVR", "10A5\r"},
    {"atvr", "10A5\r"},
    {"ATHV", "1846\r"},
    {"ATSH", "13A200\r"},
    {"ATSL", "40B1C2D3\r"},
    {"ATID", "3332\r"},
    {"ATCH", "C\r"},
    {"ATGT", "32\r"},
    {"ATCC", "2B\r"},
    {"ATBD", "3\r"},
    {"ATNI", " \r"},
    {"ATDB", "28\r"},
    {"ATRS", "28\r"},
    {"ATZZ", "ERROR\r"},
    {"ATC", "ERROR\r"},
    {"XYZ", "ERROR\r"},
    {"ATCH 0F", "OK\r"},
    {"ATch", "F\r"},
    {"ATCH1B", "ERROR\r"},
    {"ATCHXY", "ERROR\r"},
    {"ATCH", "F\r"},
    {"ATID FFFFF", "ERROR\r"},
    {"ATNI Node 7", "OK\r"},
    {"ATNI", "Node 7\r"},
    {"ATNI 123456789012345678901", "ERROR\r"},
    {"ATVR 1", "ERROR\r"},
    {"ATCF1", "OK\r"},
    {"ATCF", "1\r"},
    {"ATRT 2", "OK\r"},
    {"ATDL  FFFFFFFF", "OK\r"},
    {"ATDL", "FFFFFFFF\r"},
    {"ATAC5", "ERROR\r"},
    {"ATAC", "OK\r"},
};

// The table runs in one session because later rows read earlier sets: "ATch" expects F only after
// "ATCH 0F". Refused sets leave values alone, so "ATCH" still reads F after "ATCH1B" and "ATCHXY".
TEST_P(AtCommand, RepliesToQueriesAndSets) {
    Start(FastConfig());
    Enter();
    for (const SExchange& e : kExchanges)
        EXPECT_EQ(host.Command(e.command), e.reply) << e.command;
    // The record keeps one AtCommand event per command, errors included, with the text exactly as
    // sent ("at " keeps its space), so events line up with table rows by index.
    std::vector<SSimEvent> commands = Record().Events(SimEventKind::AtCommand);
    ASSERT_EQ(commands.size(), std::size(kExchanges));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].text, kExchanges[i].command);
        EXPECT_EQ(commands[i].reply, kExchanges[i].reply);
    }
}

// A set changes only Queried, ATAC copies it to Current and ATWR to Stored. Trace for CH: 0x0C
// everywhere, then "ATCH 0F" makes Queried 0x0F, ATAC makes Current 0x0F and ATWR makes Stored
// 0x0F.
TEST_P(AtCommand, SetsWaitForApplyAndOnlyStoredValuesSurviveReset) {
    Start(FastConfig());
    Enter();
    const SParamValue c = SParamValue::Number(0x0C), f = SParamValue::Number(0x0F);
    EXPECT_EQ(host.Command("ATCH 0F"), "OK\r");
    EXPECT_EQ(Value(ParamLayer::Queried, "CH"), f);
    EXPECT_EQ(Value(ParamLayer::Current, "CH"), c);
    EXPECT_EQ(host.Command("ATAC"), "OK\r");
    EXPECT_EQ(Value(ParamLayer::Current, "CH"), f);
    EXPECT_EQ(Value(ParamLayer::Stored, "CH"), c);
    // ATAC applies without leaving command mode, unlike ATCN below.
    EXPECT_EQ(modem->Mode(), SimMode::Command);

    EXPECT_EQ(host.Command("ATNI Bench"), "OK\r");
    EXPECT_EQ(host.Command("ATWR"), "OK\r");
    EXPECT_EQ(Value(ParamLayer::Stored, "CH"), f);
    EXPECT_EQ(Value(ParamLayer::Stored, "NI"), SParamValue::Text("Bench"));

    // ATRE puts the queried values back to defaults, so CH reads C again. Like a set, it leaves
    // Current alone until ATCN applies it, which also returns NI to " ".
    EXPECT_EQ(host.Command("ATRE"), "OK\r");
    EXPECT_EQ(host.Command("ATCH"), "C\r");
    EXPECT_EQ(Value(ParamLayer::Current, "CH"), f) << "defaults wait for apply too";
    EXPECT_EQ(host.Command("ATCN"), "OK\r");
    EXPECT_EQ(Value(ParamLayer::Current, "CH"), c);
    EXPECT_EQ(Value(ParamLayer::Current, "NI"), SParamValue::Text(" "));
    EXPECT_EQ(Value(ParamLayer::Stored, "NI"), SParamValue::Text("Bench"));

    // Reset loads Current from Stored, so CH and NI take what ATWR wrote rather than the defaults
    // ATCN applied. The modem comes up in transparent mode, hence the second Enter.
    modem->Reset();
    EXPECT_EQ(Value(ParamLayer::Current, "CH"), f);
    EXPECT_EQ(Value(ParamLayer::Current, "NI"), SParamValue::Text("Bench"));
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
    Enter();
    EXPECT_EQ(host.Command("ATNI"), "Bench\r");
}

TEST_P(AtCommand, AtcnLeavesCommandMode) {
    Start(FastConfig());
    Enter();
    EXPECT_EQ(host.Command("ATCN"), "OK\r");
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
    // After ATCN the same text is plain data, and all five bytes reach the radio.
    host.Send("ATVR\r");
    ASSERT_TRUE(Record().WaitForRadioData(5, kWait));
    EXPECT_EQ(Record().RadioData(), "ATVR\r");
    // The first mode change is the escape into command mode. The second is the exit, and its text
    // names the command that caused it.
    std::vector<SSimEvent> modes = Record().Events(SimEventKind::ModeChanged);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[1].detail, "transparent");
    EXPECT_EQ(modes[1].text, "ATCN");
}

TEST_P(AtCommand, ConfigurationBlockIsOneHexByteALine) {
    SSimConfig config = FastConfig();
    // Each byte is printed as uppercase hex without leading zeros, one line each, followed by OK:
    // 0x00 gives "0" and 0x07 gives "7".
    config.configBlock = {0x12, 0x00, 0xAB, 0x07};
    Start(config);
    Enter();
    for (const char* command : {"AT%F0", "at%f0"}) {
        host.Send(std::string(command) + "\r");
        for (const char* line : {"12\r", "0\r", "AB\r", "7\r", "OK\r"})
            EXPECT_EQ(host.ReadLine(), line);
    }
    EXPECT_EQ(host.Command("AT%F0 1"), "ERROR\r");
}

TEST_P(AtCommand, CommandModeTimesOutAndDropsWhatWasNotApplied) {
    SSimConfig config = FastConfig();
    // Elapsed time is measured from the last byte the modem received, as the check below shows.
    config.commandTimeout = 2;  // 200 ms
    Start(config);
    Enter();
    EXPECT_EQ(host.Command("ATCH 0F"), "OK\r");
    // The last argument is a zero-based index among ModeChanged events. Index 0 is the escape made
    // by Enter, so index 1 is the exit.
    std::optional<SSimEvent> left = Record().WaitForEvent(SimEventKind::ModeChanged, kWait, 1);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->text, "time-out");
    EXPECT_EQ(left->detail, "transparent");
    EXPECT_GE(left->time - Record().Received().back().time, 200ms);
    // The time-out drops the pending CH 0F from both Queried and Current instead of applying it.
    EXPECT_EQ(Value(ParamLayer::Current, "CH"), SParamValue::Number(0x0C));
    EXPECT_EQ(Value(ParamLayer::Queried, "CH"), SParamValue::Number(0x0C));

    host.Send("ATVR\r");
    ASSERT_TRUE(Record().WaitForRadioData(5, kWait));
    EXPECT_EQ(Record().RadioData(), "ATVR\r");
}

TEST_P(AtCommand, GuardTimeAndCommandCharacterChangeWhenApplied) {
    Start(FastConfig());
    Enter();
    // 0x64 is 100, matching newGuard below, and 0x2D is '-'. Neither value takes effect before
    // ATCN.
    EXPECT_EQ(host.Command("ATGT 64"), "OK\r");
    EXPECT_EQ(host.Command("ATCC 2D"), "OK\r");
    EXPECT_EQ(host.Command("ATCN"), "OK\r");

    // Once '+' is no longer the command character, three of them after 200 ms of silence pass
    // through as data.
    host.KeepSilence(200ms);
    host.Send("+++");
    ASSERT_TRUE(Record().WaitForRadioData(3, kWait));
    EXPECT_EQ(Record().RadioData(), "+++");

    const std::chrono::milliseconds newGuard(100);
    ASSERT_EQ(host.Escape(newGuard, '-'), "OK\r");
    std::optional<SSimEvent> accepted =
        Record().WaitForEvent(SimEventKind::EscapeAccepted, kWait, 1);
    ASSERT_TRUE(accepted);
    EXPECT_GE(accepted->silenceAfter, newGuard);
    EXPECT_EQ(host.Command("ATCC"), "2D\r");
    EXPECT_EQ(host.Command("ATGT"), "64\r");
}

TEST_P(AtCommand, EchoesCommandCharactersWhenAsked) {
    SSimConfig config = FastConfig();
    config.echo = true;
    Start(config);
    Enter();
    // With echo on, the first line the host reads is the command itself, and the reply follows as
    // the next line.
    EXPECT_EQ(host.Command("ATVR"), "ATVR\r");
    EXPECT_EQ(host.ReadLine(), "10A5\r");
}

TEST_P(AtCommand, EveryReplyWaitsForTheLatency) {
    SSimConfig config = FastConfig();
    config.replyLatency = 150ms;
    Start(config);
    Enter();
    // Timing starts before the command is sent, so the 150 ms bound covers sending, latency and
    // reading together.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host.Command("ATVR"), "10A5\r");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

SIM_TRANSPORTS(AtCommand);

}  // namespace
