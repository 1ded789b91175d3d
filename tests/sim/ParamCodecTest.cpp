// Parameter values in AT text and API bytes, range checks, and the state-file form.
#include <gtest/gtest.h>

#include "sim/ParamCodec.h"
#include "sim/StateFile.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A definition built here instead of taken from the default table. The cases below show it
// accepting up to four bytes of hex and refusing five.
const SParamDef kKey{"KY", ParamKind::Bytes, 0, 4, {}, false};

// The default table is built once, on the first call, and kept in a static. "KY" is answered from
// kKey without consulting it. Every other name used in the cases must be found in the table,
// because the lookup result is dereferenced.
const SParamDef& Def(const char* name) {
    static const ParamTable table = DefaultParamTable();
    if (std::string(name) == "KY")
        return kKey;
    return *FindParam(table, name);
}

// One AT row: the parameter, the text set on it, whether it is accepted, and, for accepted rows
// only, the parsed value and the text a query gives back.
struct SAtCase {
    const char* param;
    const char* text;
    bool ok;
    SParamValue value;
    const char* formatted;  // the query answer for the parsed value
};

// Accepted text is read as hex with any case and any number of leading zeros: "0b" gives 0x0B and
// formats back as "B". CH takes 0x0B and 0x1A but refuses "A" and "1B". DL stops at 32 bits, so
// "100000000" is refused. NI takes 20 characters and refuses 21. For KY an odd digit count is
// padded in front: "A1B" becomes bytes 0A 1B and formats as "0A1B".
const SAtCase kAtCases[] = {
    {"CH", "B", true, SParamValue::Number(0x0B), "B"},
    {"CH", "0b", true, SParamValue::Number(0x0B), "B"},
    {"CH", "1A", true, SParamValue::Number(0x1A), "1A"},
    {"CH", "A", false, {}, ""},
    {"CH", "1B", false, {}, ""},
    {"CH", "C.", false, {}, ""},
    {"GT", "00000000000000000003E8", true, SParamValue::Number(0x3E8), "3E8"},
    {"DL", "FFFFFFFF", true, SParamValue::Number(0xFFFFFFFF), "FFFFFFFF"},
    {"DL", "100000000", false, {}, ""},
    {"ID", "", false, {}, ""},
    {"NI", "Node 7", true, SParamValue::Text("Node 7"), "Node 7"},
    {"NI", "12345678901234567890", true, SParamValue::Text("12345678901234567890"),
     "12345678901234567890"},
    {"NI", "123456789012345678901", false, {}, ""},
    {"KY", "0A1B", true, SParamValue::Text("\x0A\x1B"), "0A1B"},
    {"KY", "A1B", true, SParamValue::Text("\x0A\x1B"), "0A1B"},
    {"KY", "0102030405", false, {}, ""},
    {"KY", "0G", false, {}, ""},
};

TEST(ParamCodec, AtTextTable) {
    for (const SAtCase& c : kAtCases) {
        SCOPED_TRACE(std::string(c.param) + " '" + c.text + "'");
        // The output starts at a value no row expects, so an untouched output after a refusal can
        // be told apart from a parsed one.
        SParamValue value = SParamValue::Number(0x77);
        EXPECT_EQ(ParseAtValue(Def(c.param), c.text, value), c.ok);
        if (!c.ok) {
            EXPECT_EQ(value, SParamValue::Number(0x77)) << "a refused value changes nothing";
            continue;
        }
        EXPECT_EQ(value, c.value);
        // Formatting is checked only for accepted rows, using the value just parsed.
        EXPECT_EQ(FormatAtValue(Def(c.param), value), c.formatted);
    }
}

// One row of a value and its API byte form. The same row checks both encoding and decoding.
struct SApiCase {
    const char* param;
    SParamValue value;
    Bytes bytes;
};

// Numbers go big-endian in as few bytes as they need, with zero taking one byte: 0x3E8 gives 03
// E8, and DL's 0x00A20040 gives A2 00 40 with its top zero byte dropped. Text and KY go as their
// raw bytes.
const SApiCase kApiCases[] = {
    {"GT", SParamValue::Number(0x3E8), {0x03, 0xE8}},
    {"MY", SParamValue::Number(0), {0x00}},
    {"CH", SParamValue::Number(0x0C), {0x0C}},
    {"DL", SParamValue::Number(0x00A20040), {0xA2, 0x00, 0x40}},
    {"NI", SParamValue::Text("Node 7"), {'N', 'o', 'd', 'e', ' ', '7'}},
    {"KY", SParamValue::Text("\x7E\x11"), {0x7E, 0x11}},
};

TEST(ParamCodec, ApiBytesTable) {
    for (const SApiCase& c : kApiCases) {
        SCOPED_TRACE(c.param);
        EXPECT_EQ(EncodeApiValue(Def(c.param), c.value), c.bytes);
        SParamValue back;
        EXPECT_TRUE(DecodeApiValue(Def(c.param), c.bytes, back));
        EXPECT_EQ(back, c.value);
    }
    SParamValue value;
    // Decoding accepts extra leading zero bytes: 00 00 0C gives 0x0C. It refuses a CH value out of
    // range (0x1B), empty input, nine bytes for DL and 21 characters for NI.
    EXPECT_TRUE(DecodeApiValue(Def("CH"), {0x00, 0x00, 0x0C}, value)) << "leading zeros are fine";
    EXPECT_EQ(value, SParamValue::Number(0x0C));
    EXPECT_FALSE(DecodeApiValue(Def("CH"), {0x1B}, value));
    EXPECT_FALSE(DecodeApiValue(Def("CH"), {}, value));
    EXPECT_FALSE(DecodeApiValue(Def("DL"), Bytes(9, 0x01), value));
    EXPECT_FALSE(DecodeApiValue(Def("NI"), Bytes(21, 'x'), value));
}

TEST(StateFile, RoundTripKeepsAnyTextAndSkipsUnknownNames) {
    const ParamTable table = DefaultParamTable();
    ParamValues values{{"CH", SParamValue::Number(0x0F)},
                       {"NI", SParamValue::Text("a=b\nc")},
                       {"GT", SParamValue::Number(0x64)}};
    CTempFolder folder;
    // Saving and loading return a falsy error code on success. The NI text holds '=' and a
    // newline, to show such text survives the file form.
    ASSERT_FALSE(SaveStateFile(folder / "nv", table, values));
    ParamValues loaded;
    ASSERT_FALSE(LoadStateFile(folder / "nv", table, loaded));
    EXPECT_EQ(loaded, values);

    // A '#' line is skipped, the unknown name ZZ is dropped and "ch" matches CH regardless of
    // case. Loading replaces the whole map: the three values loaded before do not survive.
    folder.WriteFile("old", "# from an older table\nZZ=01\nch=0B\n");
    ASSERT_FALSE(LoadStateFile(folder / "old", table, loaded));
    EXPECT_EQ(loaded, (ParamValues{{"CH", SParamValue::Number(0x0B)}}));

    EXPECT_EQ(LoadStateFile(folder / "missing", table, loaded),
              std::errc::no_such_file_or_directory);
}

TEST(StateFile, MalformedContentIsAnError) {
    const ParamTable table = DefaultParamTable();
    // Each malformed line is refused: no '=', 0 below CH's range, non-hex digits, and 0x1B above
    // the range. A truthy result means an error, and the map keeps the ID value it held.
    for (const char* text : {"CH\n", "CH=0\n", "CH=GG\n", "CH=1B\n"}) {
        ParamValues values{{"ID", SParamValue::Number(1)}};
        EXPECT_TRUE(ParseState(table, text, values)) << text;
        EXPECT_EQ(values, (ParamValues{{"ID", SParamValue::Number(1)}})) << text;
    }
    ParamValues values;
    // An empty value after '=' is accepted for NI as empty text, even though the AT row for ID
    // refuses empty text.
    EXPECT_FALSE(ParseState(table, "NI=\n", values));
    EXPECT_EQ(values, (ParamValues{{"NI", SParamValue::Text("")}}));
}

}  // namespace
