// Escape-sequence recognition on exact arrival times: silence before, between and after.
#include "sim/EscapeDetector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

// One byte reaching the detector ms milliseconds after t0.
struct SArrival {
    int ms;
    char byte;
};

struct SCase {
    const char* name;
    std::vector<SArrival> arrivals;
    int settleMs;        // when the detector is asked to settle at the end
    bool accepted;       // the last verdict
    const char* reason;  // of the last verdict, when rejected
    const char* data;    // everything passed on as ordinary input
};

// Guard time 1000 ms, line silent since 0 ms.
const SCase kCases[] = {
    {"ExactlyGuardTimeBeforeAndAfter", {{1000, '+'}, {1001, '+'}, {1002, '+'}}, 2002, true, "", ""},
    {"LongSilenceBefore", {{5000, '+'}, {5100, '+'}, {5200, '+'}}, 7000, true, "", ""},
    {"OneMillisecondTooEarly",
     {{999, '+'}, {1000, '+'}, {1001, '+'}},
     3000,
     false,
     "too early",
     "+++"},
    {"RightAfterData",
     {{1500, 'x'}, {2000, '+'}, {2001, '+'}, {2002, '+'}},
     4000,
     false,
     "too early",
     "x+++"},
    {"FourthCharacter",
     {{1000, '+'}, {1001, '+'}, {1002, '+'}, {1003, '+'}},
     4000,
     false,
     "fourth character",
     "++++"},
    {"ByteWithinGuardTimeAfter",
     {{1000, '+'}, {1001, '+'}, {1002, '+'}, {2001, 'y'}},
     4000,
     false,
     "byte within guard time after",
     "+++y"},
    {"InterruptedByData",
     {{1000, '+'}, {1001, '+'}, {1002, 'a'}},
     4000,
     false,
     "interrupted",
     "++a"},
    {"OnlyTwoCharacters", {{1000, '+'}, {1001, '+'}}, 2001, false, "incomplete", "++"},
    {"SecondComesAfterGuardTime",
     {{1000, '+'}, {2000, '+'}, {2001, '+'}},
     4000,
     false,
     "incomplete",
     "+++"},
    {"ByteJustAfterGuardTimeComesTooLate",
     {{1000, '+'}, {1001, '+'}, {1002, '+'}, {2002, 'z'}},
     2002,
     true,
     "",
     "z"},
};

class EscapeDetectorTest : public ::testing::TestWithParam<SCase> {};

TEST_P(EscapeDetectorTest, Verdict) {
    const SCase& c = GetParam();
    const SimTime t0{};
    const milliseconds guard(1000);
    CEscapeDetector detector;
    detector.Reset(t0);
    std::string data;
    std::vector<SEscapeVerdict> verdicts;
    // take appends what the detector passes on as ordinary input and keeps each verdict in order.
    // data therefore ends up with every byte not consumed by an accepted escape.
    auto take = [&](const SEscapeOutcome& outcome) {
        data += outcome.passOn;
        if (outcome.verdict)
            verdicts.push_back(*outcome.verdict);
    };
    bool acceptedBeforeEnd = false;
    for (const SArrival& a : c.arrivals) {
        const SimTime at = t0 + milliseconds(a.ms);
        // Expire runs before each byte so that a held sequence whose guard time has run out is
        // judged first. For 'z' at 2002, Expire has already accepted the escape, since 1002 + 1000
        // = 2002.
        take(detector.Expire(at, guard));
        // Once accepted the modem is in command mode: the byte is a command, not input here.
        if (!verdicts.empty() && verdicts.back().accepted) {
            acceptedBeforeEnd = true;
            data += a.byte;
            continue;
        }
        take(detector.OnByte(static_cast<std::uint8_t>(a.byte), at, guard, '+'));
    }
    // The final Expire settles anything still held. In OnlyTwoCharacters, settling at 2001, a
    // guard time after the second '+', gives "incomplete" and passes "++" on as data.
    take(detector.Expire(t0 + milliseconds(c.settleMs), guard));

    ASSERT_FALSE(verdicts.empty());
    const SEscapeVerdict& last = verdicts.back();
    EXPECT_EQ(last.accepted, c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(last.reason, c.reason);
    }
    EXPECT_EQ(data, c.data);
    // Deadline gives the time at which a held sequence must be judged; having none after settling
    // means no byte is still held back.
    EXPECT_FALSE(detector.Deadline(guard).has_value()) << "nothing may stay held";
    if (c.accepted) {
        EXPECT_GE(last.silenceBefore, guard);
        EXPECT_GE(last.silenceAfter, guard);
        // Bytes reach data after acceptance only in ByteJustAfterGuardTimeComesTooLate, whose 'z'
        // is the whole of its data.
        EXPECT_EQ(acceptedBeforeEnd, std::string(c.data) != "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeDetectorTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(EscapeDetector, MeasuresTheSilenceItSaw) {
    const SimTime t0{};
    const milliseconds guard(200);
    CEscapeDetector detector;
    detector.Reset(t0);
    // The activity at 100 passes no byte but restarts the silence, so the silence before the '+'
    // at 450 is 350 ms, not 450.
    detector.NoteActivity(t0 + milliseconds(100));  // a command-mode byte still breaks silence
    EXPECT_FALSE(detector.OnByte('+', t0 + milliseconds(450), guard, '+').verdict);
    detector.OnByte('+', t0 + milliseconds(460), guard, '+');
    detector.OnByte('+', t0 + milliseconds(470), guard, '+');
    // The deadline is a guard time after the last '+': 470 + 200 = 670. Expire at 669 is therefore
    // too soon for a verdict.
    EXPECT_EQ(detector.Deadline(guard), t0 + milliseconds(670));
    EXPECT_FALSE(detector.Expire(t0 + milliseconds(669), guard).verdict);
    SEscapeOutcome done = detector.Expire(t0 + milliseconds(700), guard);
    ASSERT_TRUE(done.verdict);
    EXPECT_TRUE(done.verdict->accepted);
    EXPECT_EQ(done.verdict->silenceBefore, milliseconds(350));
    // silenceAfter runs from the last '+' at 470 to the Expire at 700, which gives 230.
    EXPECT_EQ(done.verdict->silenceAfter, milliseconds(230));
}

TEST(EscapeDetector, OnlyTheConfiguredCommandCharacterCounts) {
    const SimTime t0{};
    const milliseconds guard(100);
    CEscapeDetector detector;
    detector.Reset(t0);
    std::string data;
    for (int i = 0; i < 3; ++i) {
        // With '-' as the command character, each '+' is passed on at once as input with no
        // verdict, despite the long silence before it.
        SEscapeOutcome o = detector.OnByte('+', t0 + milliseconds(1000 + i), guard, '-');
        EXPECT_FALSE(o.verdict);
        data += o.passOn;
    }
    EXPECT_EQ(data, "+++");
    EXPECT_FALSE(detector.Expire(t0 + milliseconds(5000), guard).verdict);

    for (int i = 0; i < 3; ++i)
        detector.OnByte('-', t0 + milliseconds(6000 + i), guard, '-');
    // The last '-' arrives at 6002, so 6102 is exactly a 100 ms guard time later; the silence
    // before the run goes back to 1002.
    SEscapeOutcome done = detector.Expire(t0 + milliseconds(6102), guard);
    ASSERT_TRUE(done.verdict);
    EXPECT_TRUE(done.verdict->accepted);
}

}  // namespace
