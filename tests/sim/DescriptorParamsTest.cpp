// The simulated modem's own reading of descriptor text: the parameter table and the non-AT
// block it serves, and the damaged files it refuses.
#include "sim/DescriptorParams.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/TempFolder.h"

namespace {

// kAny is the largest 64-bit value. The reader gives it as the max when a record has no upper
// bound, is read-only (N), or has a value rule it does not know.
constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();

// The header is free text followed by one record of nine bracketed tokens. DamagedTextIsRefused
// shows that dropping the ninth token, or leaving the type number empty, gets the whole text
// refused.
const std::string kHeader =
    "A comment before the header.\r\n"
    "[Bench Modem][Bench][0x18][A][10A5][1][0][6][Bench Set]\r\n";

// When the text is refused, Read records a failure naming the body and returns an empty
// descriptor, so the caller's own checks fail instead of dereferencing an empty optional.
SSimDescriptor Read(const std::string& body) {
    std::optional<SSimDescriptor> descriptor = ReadSimDescriptor(kHeader + body);
    EXPECT_TRUE(descriptor) << body;
    return descriptor.value_or(SSimDescriptor{});
}

struct SParamCase {
    const char* name;  // the case's name in the test list
    const char* record;
    // def is the expected entry: name, kind, min, max, default and read-only flag, in that order.
    SParamDef def;
};

// Each record reads [command][default][label][value rule][help], and the rule's letter sets the
// kind: E for a number range, C for a choice list, N for read-only, S for a string, and an unknown
// letter for any number. A choice list runs from 0 to one less than its item count: five rates
// give max 4, and "Off;On;" still gives 1. For HEX strings the character bounds become byte bounds
// rounded up: 32 becomes 16, and 1;5 becomes 1;3.
const SParamCase kParamCases[] = {
    {"HexDefault",
     "[CH][0x0D][Channel][E;0x0B-0x1A][]",
     {"CH", ParamKind::Number, 0x0B, 0x1A, SParamValue::Number(0x0D), false}},
    {"DecimalDefault",
     "[CH][13][Channel][E;0x0B-0x1A][]",
     {"CH", ParamKind::Number, 0x0B, 0x1A, SParamValue::Number(0x0D), false}},
    // Only a lower-case "0x" marks a hexadecimal default: "0X0D" reads as the decimal 0.
    {"UpperCaseXDefaultIsDecimal",
     "[CH][0X0D][Channel][E;0x0B-0x1A][]",
     {"CH", ParamKind::Number, 0x0B, 0x1A, SParamValue::Number(0), false}},
    {"EmptyDefault",
     "[DL][][Destination][E;0-0xFFFFFFFF][]",
     {"DL", ParamKind::Number, 0, 0xFFFFFFFF, SParamValue::Number(0), false}},
    {"BoundsWithoutPrefixAndWithH",
     "[RO][3][Timeout][e;10-FFh;a note][]",
     {"RO", ParamKind::Number, 0x10, 0xFF, SParamValue::Number(3), false}},
    {"BlanksBeforeTheValueRule",
     "[RO][3][Timeout][ \r\n E;0-0xFF][]",
     {"RO", ParamKind::Number, 0, 0xFF, SParamValue::Number(3), false}},
    {"SixtyFourBitRange",
     "[ID][0][PAN][E;0-0xFFFFFFFFFFFFFFFF][]",
     {"ID", ParamKind::Number, 0, kAny, SParamValue::Number(0), false}},
    {"RangeWithoutHighBound",
     "[ID][0][PAN][E;5][]",
     {"ID", ParamKind::Number, 5, kAny, SParamValue::Number(0), false}},
    {"ChoiceItemNumbers",
     "[BD][3][Rate][C;1200;2400;4800;9600;19200][]",
     {"BD", ParamKind::Number, 0, 4, SParamValue::Number(3), false}},
    {"ChoiceWithTrailingSeparator",
     "[AP][0][API][C;Off;On;][]",
     {"AP", ParamKind::Number, 0, 1, SParamValue::Number(0), false}},
    {"ReadOnly",
     "[DB][][Signal][N][]",
     {"DB", ParamKind::Number, 0, kAny, SParamValue::Number(0), true}},
    {"UnknownValueRuleTakesAnyNumber",
     "[ZZ][0x10][Odd][Q;1][]",
     {"ZZ", ParamKind::Number, 0, kAny, SParamValue::Number(0x10), false}},
    {"AsciiText",
     "[NI][Bench 7][Name][S;0;20;ASCII;][]",
     {"NI", ParamKind::Text, 0, 20, SParamValue::Text("Bench 7"), false}},
    // An ASCII default written as a code is that one character.
    {"AsciiCharacterCode",
     "[CC][0x2B][Command Character][S;1;1;ASCII;][]",
     {"CC", ParamKind::Text, 1, 1, SParamValue::Text("+"), false}},
    // Hexadecimal strings hold bytes: lengths in characters become lengths in bytes.
    {"HexBytes",
     "[KY][0x0A1B][Key][S;0;32;HEX;][]",
     {"KY", ParamKind::Bytes, 0, 16, SParamValue::Text("\x0A\x1B"), false}},
    {"HexOddLengths",
     "[NK][0][Key][S;1;5;HEX;0][]",
     {"NK", ParamKind::Bytes, 1, 3, SParamValue::Text(std::string(1, '\0')), false}},
    {"TextDefaultTooLongIsEmpty",
     "[NI][Far too long][Name][S;0;4;ASCII;][]",
     {"NI", ParamKind::Text, 0, 4, SParamValue::Text(""), false}},
    {"LowerCaseCommand",
     "[ni][x][Name][S;0;4;ASCII;][]",
     {"NI", ParamKind::Text, 0, 4, SParamValue::Text("x"), false}},
};

class DescriptorParamCase : public ::testing::TestWithParam<SParamCase> {};

TEST_P(DescriptorParamCase, EntryAsTheModemServesIt) {
    const SParamCase& c = GetParam();
    // The group record [H][Group][Help] comes first, so the case's record is read where parameter
    // records normally sit.
    const SSimDescriptor d = Read(std::string("[H][Group][Help]\r\n") + c.record);
    // The lookup uses the expected upper-case name even for the "ni" record, so a hit shows that
    // the reader upper-cases command names.
    const SParamDef* def = FindParam(d.params, c.def.name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->name, c.def.name);
    EXPECT_EQ(def->kind, c.def.kind);
    EXPECT_EQ(def->min, c.def.min);
    EXPECT_EQ(def->max, c.def.max);
    // Defaults compare as SParamValue, so kind and content both count: "0x0A1B" under HEX must
    // become the two bytes 0x0A and 0x1B, not the text itself.
    EXPECT_EQ(def->defaultValue, c.def.defaultValue);
    EXPECT_EQ(def->readOnly, c.def.readOnly);
}

// The name generator uses each case's name field, so every name in kParamCases must be unique and
// a valid test name.
INSTANTIATE_TEST_SUITE_P(Records, DescriptorParamCase, ::testing::ValuesIn(kParamCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SimDescriptor, TableHoldsTheDescriptorsCommandsThenTheIdentity) {
    const SSimDescriptor d = Read(
        "Comments between records have no effect.\r\n"
        "[H][Networking][Help][L][Global][Help]\r\n"
        "[ID][0x3332][PAN ID][E;0-0xFFFF][Help]\r\n"
        "[ID][0x1111][PAN ID again][E;0-0xFF][A second record of a command is not served]\r\n"
        "[()][][Profile Note][S;0;40;ASCII;][Never sent to the modem]\r\n"
        "[AS][][Scan][B;0][A button, no value]\r\n"
        "[VR][][Firmware Version][N][Help]\r\n"
        "[HARDWARE_VERSION][VARRO][0x1846][0x1846][0x18FF]\r\n"
        "[SOFTWARE_COMPATABLITY][10A5][0x10A0][0x10A5][0]\r\n"
        "[CHECKSUM][0x7F80][0x7FFC][0x7FFC][2]\r\n"
        "[GT][0x3E8][Guard Times][E;2-0xCE4][Help]\r\n");
    std::vector<std::string> names;
    for (const SParamDef& def : d.params)
        names.push_back(def.name);
    // The table keeps the first record of each AT command in file order (ID, VR, GT). It drops the
    // second ID record, the "()" note and the AS button, then adds CF, HV, SH and SL after them.
    ASSERT_EQ(names, (std::vector<std::string>{"ID", "VR", "GT", "CF", "HV", "SH", "SL"}));
    // Max 0xFFFF and default 0x3332 come from the first ID record, so the later one, with max 0xFF
    // and default 0x1111, does not overwrite it.
    EXPECT_EQ(FindParam(d.params, "ID")->max, 0xFFFFu);
    EXPECT_EQ(FindParam(d.params, "ID")->defaultValue, SParamValue::Number(0x3332));
}

TEST(SimDescriptor, NonAtDefaultsFillTheBlockLowByteFirst) {
    const SSimDescriptor d = Read(
        "[::][0][2][0x1234][Sleep Timer][E;0-0x7FFF][Help]\r\n"
        "[::][0X2][1][127][Threshold][E;0-0xFF][Help]\r\n"
        "[::][3][0][0x55][Nothing][E;0-0xFF][A byte count of 0 places nothing]\r\n"
        "[::][4][4][0x11223344][Beyond][E;0-0xFF][Reaches past the block: left out]\r\n"
        "[::][5][1][5][Dwell][E;1-0x0F][Help]\r\n");
    // Tracing the records: 0x1234 in two bytes from offset 0 gives 0x34 then 0x12. 127 in one byte
    // at 0X2 lands at index 2 as 0x7F. The zero-byte record and the one running past the block
    // leave indexes 3 and 4 at 0. 5 at offset 5 gives the final 0x05.
    EXPECT_EQ(d.configBlock, (std::vector<std::uint8_t>{0x34, 0x12, 0x7F, 0x00, 0x00, 0x05}));
    // Non-AT records only fill the block; none becomes a table entry named "::".
    EXPECT_EQ(FindParam(d.params, "::"), nullptr);
}

// Each of these texts must be refused as a whole, including a good header followed by a non-AT
// record whose byte count is above 4.
TEST(SimDescriptor, DamagedTextIsRefused) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"header short of a token", "[Bench Modem][Bench][0x18][A][10A5][1][0][6]"},
        {"empty type number", "[Bench Modem][Bench][][A][10A5][1][0][6][Bench Set]"},
        {"byte count above 4", kHeader + "[::][0][5][0][Too Wide][E;0-0xFF][Help]"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ReadSimDescriptor(c.text)) << c.what;
}

// The text stops inside RO's record. CH is complete, and RO keeps its command and default, but
// with no value rule read its max is kAny.
TEST(SimDescriptor, FileEndingInsideARecordKeepsWhatWasRead) {
    const SSimDescriptor d = Read("[CH][0x0D][Channel][E;0x0B-0x1A][Help][RO][3][Tim");
    ASSERT_NE(FindParam(d.params, "CH"), nullptr);
    ASSERT_NE(FindParam(d.params, "RO"), nullptr);
    EXPECT_EQ(FindParam(d.params, "RO")->defaultValue, SParamValue::Number(3));
    EXPECT_EQ(FindParam(d.params, "RO")->max, kAny);
}

// A good file fills config.params and config.configBlock. A damaged or missing file makes
// LoadDescriptorParams return false.
TEST(SimDescriptor, LoadingAFileFillsTheConfigOrLeavesIt) {
    CTempFolder folder;
    folder.WriteFile("bench.mxi", kHeader +
                                      "[CH][0x0D][Channel][E;0x0B-0x1A][Help]\r\n"
                                      "[::][0][2][0x1234][Sleep Timer][E;0-0x7FFF][Help]");
    folder.WriteFile("damaged.mxi", "[Bench Modem][Bench]");
    SSimConfig config;
    ASSERT_TRUE(LoadDescriptorParams(folder / "bench.mxi", config));
    ASSERT_NE(FindParam(config.params, "CH"), nullptr);
    EXPECT_EQ(FindParam(config.params, "CH")->defaultValue, SParamValue::Number(0x0D));
    // The Sleep Timer default puts 0x34, 0x12 at the start of the six-byte block, and the other
    // bytes stay 0.
    EXPECT_EQ(config.configBlock, (std::vector<std::uint8_t>{0x34, 0x12, 0, 0, 0, 0}));

    // before is a copy, so the two failed loads can be shown to leave the table size and the block
    // as they were.
    const ParamTable before = config.params;
    EXPECT_FALSE(LoadDescriptorParams(folder / "damaged.mxi", config));
    EXPECT_FALSE(LoadDescriptorParams(folder / "missing.mxi", config));
    EXPECT_EQ(config.params.size(), before.size());
    EXPECT_EQ(config.configBlock, (std::vector<std::uint8_t>{0x34, 0x12, 0, 0, 0, 0}));
}

}  // namespace
