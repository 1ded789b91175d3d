// Descriptor reading: tokens, header, body records, default and spec normalisation, the
// GLOBAL flag, damaged files.
#include "config/DescriptorFile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "config/DescriptorTokenizer.h"
#include "support/TempFolder.h"

namespace {

// A nine-token header. Its fields come in the order that HeaderFieldsAreUpperCasedAndConverted
// checks: display name, modem type, type number, suffix, firmware version, non-AT flag,
// programming option, non-AT block size and function set. Body tests add records after it, so
// their records start at the tenth token. The ReadDescriptorFile test expects the modem type back
// as "TEST" because header texts are upper-cased.
const std::string kHeader = "[Test Modem][Test][24][A][10A5][1][0x40][4][Test Set]\n";

// Parses from an in-memory stringbuf instead of a file. The code that ParseDescriptor returns is
// dropped; tests read the outcome from content.result. With the default empty carried values, no
// parameter starts out with a current value.
SDescriptorContent Parse(const std::string& text, const CarriedValues& carried = {}) {
    std::stringbuf buffer(text);
    SDescriptorContent content;
    ParseDescriptor(&buffer, carried, content);
    return content;
}

// at() throws std::out_of_range for an index past the end. A test that gets too few records
// therefore fails here instead of reading beyond the vector.
const ModemParameter& Record(const SDescriptorContent& c, std::size_t i) {
    return c.records.at(i).parameter;
}

}  // namespace

// A token is every byte between "[" and the next "]". Text outside brackets, a "]" with no open
// bracket and any tail after the last "]" are skipped. CR, LF, a second "[" and NUL stay inside
// the token, and empty brackets still give an empty token. An unclosed bracket at the end yields
// no token but sets EndedInsideToken. In "]x[y]z]" only "y" comes out: "]x" has no opening
// bracket, and "z]" follows a closed token.
TEST(DescriptorFile, TokensComeOnlyFromBrackets) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
        bool endedInside;
    };
    // The last case is built with an explicit length of 5, so its embedded NUL reaches the
    // tokenizer instead of ending the string after "n".
    const Case cases[] = {
        {"[a][b]", {"a", "b"}, false},
        {"free text [a] more text\r\n  [b c]\r\n", {"a", "b c"}, false},
        {"[line\r\nbreak]", {"line\r\nbreak"}, false},
        {"[a[b]", {"a[b"}, false},  // "[" inside a token is an ordinary byte
        {"]x[y]z]", {"y"}, false},
        {"[][]", {"", ""}, false},
        {"[open", {}, true},
        {"[a][ope", {"a"}, true},
        {"", {}, false},
        {std::string("[n\0l]", 5), {std::string("n\0l", 3)}, false},
    };
    for (const Case& c : cases) {
        std::stringbuf buffer(c.text);
        CDescriptorTokenizer tokens(&buffer);
        std::vector<std::string> got;
        std::string token;
        // Next fills token and returns false once no complete token remains, so an unclosed
        // trailing bracket ends the loop without being pushed.
        while (tokens.Next(token))
            got.push_back(token);
        EXPECT_EQ(got, c.tokens) << c.text;
        EXPECT_EQ(tokens.EndedInsideToken(), c.endedInside) << c.text;
    }
}

// Every header text is upper-cased, and the numeric fields go through the descriptor number rule.
// Traced: "0x18" becomes type number "24". "0x10001" keeps its low 16 bits, 1. "-1" reads as all
// ones and keeps 0xFFFF. "abc" is no number and gives block size 0. HardwareLevel joins type
// number and suffix: "24" + "A" = "24A". A header with no body leaves records empty.
TEST(DescriptorFile, HeaderFieldsAreUpperCasedAndConverted) {
    const SDescriptorContent c =
        Parse("[Varro 2.4 Pro][Varro 2.4][0x18][a][10a5][0x10001][-1][abc][Varro P-MP]");
    EXPECT_EQ(c.headerStatus, HeaderStatus::Complete);
    EXPECT_EQ(c.header.displayName, "VARRO 2.4 PRO");
    EXPECT_EQ(c.header.modemType, "VARRO 2.4");
    EXPECT_EQ(c.header.typeNumber, "24");
    EXPECT_EQ(c.header.typeSuffix, "A");
    EXPECT_EQ(c.header.HardwareLevel(), "24A");
    EXPECT_EQ(c.header.firmwareVersion, "10A5");
    EXPECT_EQ(c.header.nonAtFlag, 1);  // low 16 bits
    EXPECT_EQ(c.header.programmingOption, 0xFFFF);
    EXPECT_EQ(c.header.nonAtBlockSize, 0);
    EXPECT_EQ(c.header.functionSet, "VARRO P-MP");
    EXPECT_TRUE(c.records.empty());

    // A one-letter type number becomes its place in the alphabet after upper-casing ("t" → "T" →
    // 20). A hex token becomes decimal ("0x1a" → 26). Plain decimal stays as written.
    const std::pair<const char*, const char*> typeNumbers[] = {
        {"J", "10"}, {"0x0A", "10"}, {"10", "10"}, {"t", "20"}, {"0x1a", "26"}};
    for (auto [token, number] : typeNumbers) {
        // The suffix is left empty and only the type number is checked; the other tokens just fill
        // the nine header slots.
        const SDescriptorContent h = Parse(std::string("[n][t][") + token + "][][1][0][0][0][f]");
        EXPECT_EQ(h.header.typeNumber, number) << token;
    }
}

// A header cut short keeps the fields it did read and still loads as kLoadOk with status
// Incomplete. An empty type number is handled differently: the result becomes
// kLoadEmptyTypeNumber, and the body after it, here a category record and more, is not turned into
// records.
TEST(DescriptorFile, DamagedHeaders) {
    const SDescriptorContent shortHeader = Parse("[Name][Type][24][A]");
    EXPECT_EQ(shortHeader.headerStatus, HeaderStatus::Incomplete);
    EXPECT_EQ(shortHeader.result, kLoadOk);
    EXPECT_EQ(shortHeader.header.typeNumber, "24");
    EXPECT_TRUE(shortHeader.header.firmwareVersion.empty());

    const SDescriptorContent noType = Parse("[Name][Type][][A][1][0][0][0][F][H][Cat][help]");
    EXPECT_EQ(noType.headerStatus, HeaderStatus::EmptyTypeNumber);
    EXPECT_EQ(noType.result, kLoadEmptyTypeNumber);
    EXPECT_TRUE(noType.records.empty());
}

// Each keyword fixes how many tokens follow it. H and L take a name and help. A plain AT command
// takes default, name, spec and help. "::" takes offset, byte count, default, name, spec and help.
// HARDWARE_VERSION and SOFTWARE_COMPATABLITY take a text and three numbers, and CHECKSUM takes
// start, end, address and width. These last three stay in records as unnamed entries without a
// command, and their values are also copied into dedicated fields of the content.
TEST(DescriptorFile, BodyRecordsInFileOrder) {
    const SDescriptorContent c =
        Parse(kHeader +
              "[H][Networking][Network help]\n"
              "[L][Addressing][Sub help]\n"
              "[DL][0x0][Destination Address Low][E;0-0xFFFFFFFF][DL help]\n"
              "[::][4][2][0x1234][Hop Period][E;0-0xFFFF][Block help]\n"
              "[()][][Note][S;0;10;ASCII;][Never sent]\n"
              "[HARDWARE_VERSION][VARRO][0x1846][2][0x18FF]\n"
              "[SOFTWARE_COMPATABLITY][10A5][1][2][3]\n"
              "[CHECKSUM][0x10][0x7FFB][0x7FFC][2]\n");
    EXPECT_EQ(c.result, kLoadOk);
    ASSERT_EQ(c.records.size(), 8u);
    const RecordKind kinds[] = {RecordKind::Category,
                                RecordKind::SubCategory,
                                RecordKind::AtParameter,
                                RecordKind::NonAtParameter,
                                RecordKind::AtParameter,
                                RecordKind::HardwareVersion,
                                RecordKind::SoftwareCompatibility,
                                RecordKind::Checksum};
    for (std::size_t i = 0; i < c.records.size(); ++i)
        EXPECT_EQ(Record(c, i).kind, kinds[i]) << i;

    EXPECT_EQ(Record(c, 0).name, "Networking");
    EXPECT_EQ(Record(c, 0).helpText, "Network help");
    EXPECT_TRUE(Record(c, 0).command.empty());
    const ModemParameter& dl = Record(c, 2);
    EXPECT_EQ(dl.command, "DL");
    EXPECT_EQ(dl.name, "Destination Address Low");
    // The spec is upper-cased. The default "0x0" is normalised to "0", the hex digits after the
    // lower-case prefix.
    EXPECT_EQ(dl.valueSpec, "E;0-0XFFFFFFFF");
    EXPECT_EQ(dl.defaultValue, "0");
    EXPECT_EQ(dl.helpText, "DL help");
    // AT parameters carry offset 255, while a "::" record takes its offset from its own token, 4
    // below.
    EXPECT_EQ(dl.offset, 255);
    EXPECT_EQ(dl.valueState, kValueUnchanged);
    EXPECT_FALSE(dl.customDefault);
    const ModemParameter& block = Record(c, 3);
    EXPECT_EQ(block.command, "::");
    EXPECT_EQ(block.offset, 4);
    EXPECT_EQ(block.byteCount, 2);
    EXPECT_EQ(block.defaultValue, "1234");
    EXPECT_EQ(block.valueSpec, "E;0-0XFFFF");
    EXPECT_EQ(Record(c, 4).command, "()");
    // Only "::" records count as non-AT; the "()" record was parsed as an AT parameter and is not
    // counted.
    EXPECT_EQ(c.nonAtCount, 1);
    for (std::size_t i = 5; i < 8; ++i) {
        EXPECT_TRUE(Record(c, i).command.empty()) << i;
        EXPECT_FALSE(c.records[i].named) << i;
    }
    EXPECT_EQ(c.hardwareVersion.text, "VARRO");
    EXPECT_EQ(c.hardwareVersion.numbers, (std::array<std::uint32_t, 3>{0x1846, 2, 0x18FF}));
    EXPECT_EQ(c.softwareCompatibility.text, "10A5");
    EXPECT_EQ(c.softwareCompatibility.numbers, (std::array<std::uint32_t, 3>{1, 2, 3}));
    EXPECT_EQ(c.checksum.start, 0x10u);
    EXPECT_EQ(c.checksum.end, 0x7FFBu);
    EXPECT_EQ(c.checksum.address, 0x7FFCu);
    EXPECT_EQ(c.checksum.width, 2u);
}

// Keywords match only in their exact case. "[h]" is no category, so it starts a five-token AT
// parameter h with default x, name y, spec z and help w. "[checksum]" likewise swallows its four
// numbers as an AT parameter, and the checksum width stays 0.
TEST(DescriptorFile, KeywordsAreCaseSensitive) {
    const SDescriptorContent c = Parse(kHeader + "[h][x][y][z][w][checksum][1][2][3][4]");
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(Record(c, 0).kind, RecordKind::AtParameter);
    EXPECT_EQ(Record(c, 0).command, "h");
    EXPECT_EQ(Record(c, 0).name, "y");
    EXPECT_EQ(Record(c, 1).command, "checksum");
    EXPECT_EQ(c.checksum.width, 0u);
}

// A default is normalised according to its spec. A numeric default keeps the digits after a
// lower-case "0x" ("0x1f" → "1f") and turns decimal into upper-case hex (13 → "D"). An upper-case
// "0X" is read as decimal that stops at the X, giving "0". For a spec ending in "ASCII;", in any
// case, a "0x" default becomes its character (0x2B → "+") and other text is kept. Specs lose
// leading blanks and line breaks and are upper-cased. A "::" record at offset 0 gets spec
// "E;0-0x7FFF" whatever it declared; the lower-case x shows the replacement comes after
// upper-casing.
TEST(DescriptorFile, DefaultsAndSpecsAreNormalised) {
    struct Case {
        const char* record;
        const char* defaultValue;
        const char* spec;
    };
    const Case cases[] = {
        {"[GT][0x0D][Guard][E;0-FF][h]", "0D", "E;0-FF"},
        {"[GT][13][Guard][E;0-FF][h]", "D", "E;0-FF"},
        {"[GT][0X0D][Guard][E;0-FF][h]", "0", "E;0-FF"},
        {"[GT][0x1f][Guard][E;0-FF][h]", "1f", "E;0-FF"},
        {"[GT][abc][Guard][E;0-FF][h]", "0", "E;0-FF"},
        {"[GT][][Guard][E;0-FF][h]", "", "E;0-FF"},
        {"[GT][1][Guard][ \r\n e;0-ffh][h]", "1", "E;0-FFH"},
        {"[CC][0x2B][Command Sequence Character][S;1;1;ASCII;][h]", "+", "S;1;1;ASCII;"},
        {"[CC][0x2B][Command Sequence Character][s;1;1;ascii;][h]", "+", "S;1;1;ASCII;"},
        {"[NI][Node 7][Node Identifier][S;0;20;ASCII;][h]", "Node 7", "S;0;20;ASCII;"},
        {"[NI][ ][Node Identifier][S;0;20;ASCII;][h]", " ", "S;0;20;ASCII;"},
        // Without the ";" after ASCII, or for a HEX string, the default is a number.
        {"[CC][0x2B][Command Sequence Character][S;1;1;ASCII][h]", "2B", "S;1;1;ASCII"},
        {"[KY][0x2B][Key][S;0;32;HEX;][h]", "2B", "S;0;32;HEX;"},
        {"[::][0][1][7][Block start][C;A;B][h]", "7", "E;0-0x7FFF"},
        {"[::][0x0][1][7][Block start][N][h]", "7", "E;0-0x7FFF"},
        {"[::][1][1][7][Block next][C;A;B][h]", "7", "C;A;B"},
    };
    for (const Case& c : cases) {
        const SDescriptorContent content = Parse(kHeader + c.record);
        ASSERT_EQ(content.records.size(), 1u) << c.record;
        EXPECT_EQ(Record(content, 0).defaultValue, c.defaultValue) << c.record;
        EXPECT_EQ(Record(content, 0).valueSpec, c.spec) << c.record;
    }
}

// A parameter is global when the latest sub-category before it is named "Global" in any letter
// case; a leading blank (" gLoBaL") does not match. A category in between does not reset the flag,
// so PL under "Radio" is still global. "::" records stay false even inside "Global".
TEST(DescriptorFile, GlobalFlagFollowsTheNearestSubCategory) {
    const SDescriptorContent c = Parse(kHeader +
                                       "[ID][0][Before][E;0-FF][h]"
                                       "[H][Networking][h]"
                                       "[L][Global][h]"
                                       "[CH][0][In global][E;0-FF][h]"
                                       "[::][1][1][0][Block][E;0-FF][h]"
                                       "[H][Radio][h]"
                                       "[PL][0][After a category][E;0-FF][h]"
                                       "[L][Addressing][h]"
                                       "[DL][0][After another sub-category][E;0-FF][h]"
                                       "[L][ gLoBaL][h]"
                                       "[MY][0][Blank before the name][E;0-FF][h]"
                                       "[L][GLOBAL][h]"
                                       "[NI][0][Upper case][E;0-FF][h]");
    const std::pair<const char*, bool> expected[] = {{"ID", false}, {"CH", true},  {"::", false},
                                                     {"PL", true},  {"DL", false}, {"MY", false},
                                                     {"NI", true}};
    std::size_t next = 0;
    // Categories and sub-categories are skipped, so expected lists only parameters, in file order.
    for (const SParsedRecord& r : c.records) {
        if (r.parameter.kind != RecordKind::AtParameter &&
            r.parameter.kind != RecordKind::NonAtParameter)
            continue;
        // Checks the index before expected is read, so an extra parameter fails instead of reading
        // past the array.
        ASSERT_LT(next, std::size(expected));
        EXPECT_EQ(r.parameter.command, expected[next].first);
        EXPECT_EQ(r.parameter.global, expected[next].second) << r.parameter.name;
        ++next;
    }
    // Also fails when fewer parameters arrived than expected.
    EXPECT_EQ(next, std::size(expected));
}

// Text outside brackets is ignored, including lines starting with ";" or "--", tabs and CR LF
// pairs. Both texts must therefore give the same records, field by field.
TEST(DescriptorFile, CommentsBetweenTokensChangeNothing) {
    const std::string plain = kHeader + "[H][Cat][help][DL][0x0][Dest][E;0-FF][help]";
    const std::string commented =
        "; a descriptor\r\n" + kHeader +
        "category follows\r\n[H]  [Cat] name\r\n[help]\r\n\r\n-- parameter --\r\n"
        "[DL]\t[0x0] default [Dest] [E;0-FF]\r\n[help] end of file\r\n";
    const SDescriptorContent a = Parse(plain);
    const SDescriptorContent b = Parse(commented);
    ASSERT_EQ(a.records.size(), b.records.size());
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        EXPECT_EQ(Record(a, i).command, Record(b, i).command);
        EXPECT_EQ(Record(a, i).name, Record(b, i).name);
        EXPECT_EQ(Record(a, i).defaultValue, Record(b, i).defaultValue);
        EXPECT_EQ(Record(a, i).valueSpec, Record(b, i).valueSpec);
    }
}

// A byte count above 4 ends the load with kLoadByteCountOutOfRange; "5" and "0x100" (256) both
// trip it. The category, the first "::" and DL come before the bad record and stay. The bad record
// and MY are dropped, and nonAtCount counts only the first "::".
TEST(DescriptorFile, ByteCountAboveFourEndsTheLoad) {
    for (const char* count : {"5", "0x100"}) {
        const SDescriptorContent c = Parse(kHeader +
                                           "[H][Cat][h][::][0][1][0][First][N][h]"
                                           "[DL][0][Dest][E;0-FF][h]"
                                           "[::][1][" +
                                           count +
                                           "][0][Bad][N][h]"
                                           "[MY][0][Never read][E;0-FF][h]");
        EXPECT_EQ(c.result, kLoadByteCountOutOfRange) << count;
        // The records before stay; the broken one and everything after it are not kept.
        ASSERT_EQ(c.records.size(), 3u) << count;
        EXPECT_EQ(Record(c, 2).command, "DL");
        EXPECT_EQ(c.nonAtCount, 1);
    }
    // 0 (also what text that is no number reads as) loads like any count up to 4.
    for (const char* count : {"0", "abc", "1", "4", "0x4"})
        EXPECT_EQ(Parse(kHeader + "[::][1][" + count + "][0][Fine][N][h]").result, kLoadOk)
            << count;
    // The text for this code is fixed and has a CR LF between its two sentences.
    EXPECT_EQ(DescriptorLoadErrorText(kLoadByteCountOutOfRange, {}),
              "Number of bytes exceeds ranges of 1-4.\r\nCheck ini file");
}

// Carried values are matched by command and copied into currentValue only for AT-kind records. DL
// and "()" take theirs, while the "::" entry is ignored even though its key matches. MY has no
// entry and stays empty.
TEST(DescriptorFile, CarriedValuesReachAtParametersOnly) {
    const CarriedValues carried = {{"DL", "1234"}, {"::", "77"}, {"()", "note"}};
    const SDescriptorContent c = Parse(kHeader +
                                           "[DL][0][Dest][E;0-FFFF][h]"
                                           "[::][1][1][0][Block][E;0-FF][h]"
                                           "[()][][Note][S;0;10;ASCII;][h]"
                                           "[MY][0][Own][E;0-FFFF][h]",
                                       carried);
    ASSERT_EQ(c.records.size(), 4u);
    EXPECT_EQ(Record(c, 0).currentValue, "1234");
    EXPECT_EQ(Record(c, 1).currentValue, "");
    EXPECT_EQ(Record(c, 2).currentValue, "note");
    EXPECT_EQ(Record(c, 3).currentValue, "");
}

// Running out of input inside a bracket is not an error. The result stays kLoadOk,
// endedInsideToken is set, and the record being read is kept with the fields it completed: here DL
// with its spec but no help. A record counts as named once its name token has been read; when the
// cut falls inside the name, as in the second text, named stays false.
TEST(DescriptorFile, FileEndingInsideABracketStopsThere) {
    const SDescriptorContent c =
        Parse(kHeader + "[H][Cat][h][DL][0][Dest][E;0-FF][help that never clo");
    EXPECT_EQ(c.result, kLoadOk);
    EXPECT_TRUE(c.endedInsideToken);
    ASSERT_EQ(c.records.size(), 2u);
    EXPECT_EQ(Record(c, 1).command, "DL");
    EXPECT_EQ(Record(c, 1).valueSpec, "E;0-FF");
    EXPECT_TRUE(Record(c, 1).helpText.empty());
    EXPECT_TRUE(c.records[1].named);

    const SDescriptorContent cut = Parse(kHeader + "[H][Cat][h][DL][0][Des");
    ASSERT_EQ(cut.records.size(), 2u);
    EXPECT_FALSE(cut.records[1].named);  // no name, so no tree item
}

// A failed open returns kLoadCannotOpen and leaves the content it was given empty, with no stale
// header or records. The error text ends with the path. An empty stream is not an error: it gives
// kLoadOk with an Incomplete header. The same content object then loads a real file, and the modem
// type comes back upper-cased from kHeader.
TEST(DescriptorFile, MissingFileAndEmptyStream) {
    CTempFolder folder;
    SDescriptorContent c;
    c.header.modemType = "stale";
    EXPECT_EQ(ReadDescriptorFile(folder / "missing.mxi", {}, c), kLoadCannotOpen);
    EXPECT_TRUE(c.header.modemType.empty());
    EXPECT_TRUE(c.records.empty());
    EXPECT_EQ(DescriptorLoadErrorText(kLoadCannotOpen, folder / "missing.mxi"),
              "Unable to open configuration file " + (folder / "missing.mxi").string());

    const SDescriptorContent empty = Parse("");
    EXPECT_EQ(empty.result, kLoadOk);
    EXPECT_EQ(empty.headerStatus, HeaderStatus::Incomplete);
    EXPECT_TRUE(empty.records.empty());

    folder.WriteFile("one.mxi", kHeader + "[DL][0][Dest][E;0-FF][h]");
    EXPECT_EQ(ReadDescriptorFile(folder / "one.mxi", {}, c), kLoadOk);
    EXPECT_EQ(c.header.modemType, "TEST");
    EXPECT_EQ(c.records.size(), 1u);
}
