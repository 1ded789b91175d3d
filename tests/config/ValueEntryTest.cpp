// Value edit rules in both display bases: characters, validation, edit texts and labels.
#include "config/ValueEntry.h"

#include <gtest/gtest.h>

#include "config/ModemParameter.h"
#include "config/ValueRules.h"

// AcceptNumberText decides, for each keystroke result, whether the text may stand in the edit box,
// given the display base and the parameter name. Hex display accepts digits and letters up to F in
// either case, while decimal display accepts digits only. Both bases refuse a sign or a leading
// space, and empty text passes.
TEST(ValueEntry, CharacterRule) {
    struct Case {
        const char* text;
        bool hex;
        const char* name;
        bool accepted;
    };
    // The command sequence character is the one name treated differently. In decimal display it
    // takes a typed character such as "+", which hex display refuses, and in hex display it takes
    // the code "2B".
    const Case cases[] = {
        {"1A", true, "Channel", true},
        {"1a", true, "Channel", true},
        {"1A", false, "Channel", false},
        {"123", false, "Channel", true},
        {"", false, "Channel", true},
        {"1G", true, "Channel", false},
        {"-1", false, "Channel", false},
        {" 1", true, "Channel", false},
        {"+", false, kCommandSequenceCharacter, true},
        {"+", true, kCommandSequenceCharacter, false},
        {"2B", true, kCommandSequenceCharacter, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptNumberText(c.text, c.hex, c.name), c.accepted)
            << c.text << (c.hex ? " hex" : " dec") << " " << c.name;
}

// ValidateEntry checks the whole text against the spec's range. Bounds may be written with a 0X
// prefix, a trailing H, or as bare hex digits: "E;1-FF" means 1 to 255, since decimal "256" fails
// and "1A" fails in decimal display.
TEST(ValueEntry, ValidationInBothBases) {
    struct Case {
        const char* spec;
        const char* command;
        const char* text;
        bool hex;
        bool valid;
    };
    // Text with more characters than the upper bound is refused even when its value fits. For
    // example "07FFF" has five characters against the four of "7FFF", and "032767" has six against
    // five.
    const Case cases[] = {
        {"E;0-0X7FFF", "::", "7FFF", true, true},
        {"E;0-0X7FFF", "::", "8000", true, false},
        {"E;0-0X7FFF", "::", "07FFF", true, false},  // more characters than 7FFF
        {"E;0-0X7FFF", "::", "0", true, true},
        {"E;0-0X7FFF", "::", "32767", false, true},
        {"E;0-0X7FFF", "::", "32768", false, false},
        {"E;0-0X7FFF", "::", "032767", false, false},
        {"E;1-FF", "RO", "0", true, false},
        {"E;1-FF", "RO", "0", false, false},
        {"E;1-FF", "RO", "1", true, true},
        {"E;1-FF", "RO", "FF", true, true},
        {"E;1-FF", "RO", "100", true, false},
        {"E;1-FF", "RO", "255", false, true},
        {"E;1-FF", "RO", "256", false, false},
        {"E;1-FF", "RO", "1A", false, false},
        {"E;1-FF", "RO", "", false, true},  // empty is always valid
        {"E;0X0B-0X1A", "CH", "B", true, true},
        {"E;0X0B-0X1A", "CH", "A", true, false},
        {"E;0X0B-0X1A", "CH", "1B", true, false},
        {"E;0BH-1AH", "CH", "1A", true, true},
        {"E;0-FF;MAX 255", "RO", "FF", true, true},  // a note does not change the bound
        {"E;0-0XFFFFFFFF", "DL", "4294967295", false, true},
        {"E;0-0XFFFFFFFF", "DL", "4294967296", false, false},  // no wrap at 32 bits
        {"E;0-0XFFFFFFFFFFFFFFFF", "ID", "FFFFFFFFFFFFFFFF", true, true},
        {"E;0-FF", "CC", "+", false, true},  // one character's code in decimal display
        {"E;0X30-0X39", "CC", "+", false, false},
        {"E;0-FF", "CC", "2B", true, true},
        {"S;1;20;ASCII;", "NI", "Node 7", true, true},
        {"S;1;20;ASCII;", "NI", "123456789012345678901", true, false},
        {"S;1;20;ASCII;", "NI", "tab\there", true, false},
        {"S;4;8;HEX;", "KY", "ABC", true, false},
        {"S;4;8;HEX;0", "KY", "0", true, true},  // the special value
        {"S;4;8;HEX;0", "KY", "ABCD", false, true},
    };
    // Each failure message names the spec, the text and the base so the failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(ValidateEntry(c.spec, c.command, c.text, c.hex), c.valid)
            << c.spec << " " << c.text << (c.hex ? " hex" : " dec");
}

// RangeText builds the range shown in the help pane. Hex display keeps the bounds as written but
// drops a trailing H or h, so "1-FFH" becomes "1-FF". Decimal display converts each bound, so
// 0X0B-0X1A becomes 11-26. A note after the range follows two spaces, and a spec with no range
// gives empty text.
TEST(ValueEntry, RangeTextForTheHelpPane) {
    struct Case {
        const char* spec;
        bool hex;
        const char* text;
    };
    const Case cases[] = {
        {"E;0-0X7FFF", true, "0-0X7FFF"},
        {"E;0-0X7FFF", false, "0-32767"},
        {"E;1-FFH", true, "1-FF"},
        {"E;1-FFh", false, "1-255"},
        {"E;0X0B-0X1A;CHANNELS", true, "0X0B-0X1A  CHANNELS"},
        {"E;0X0B-0X1A;CHANNELS", false, "11-26  CHANNELS"},
        {"E", true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RangeText(c.spec, c.hex), c.text) << c.spec;
}

TEST(ValueEntry, EditTextsAndShowHexadecimal) {
    // ValueToEditText turns the stored hex value into edit-box text. In decimal display FF becomes
    // 255, and for CC the value becomes the character with that code (2B gives "+"). Empty stays
    // empty in either base.
    EXPECT_EQ(ValueToEditText("FF", true, "RO"), "FF");
    EXPECT_EQ(ValueToEditText("FF", false, "RO"), "255");
    EXPECT_EQ(ValueToEditText("2B", false, "CC"), "+");
    EXPECT_EQ(ValueToEditText("2B", true, "CC"), "2B");
    EXPECT_EQ(ValueToEditText("", false, "RO"), "");
    // DecimalEntryToValue turns decimal edit text back into the stored hex value. With the second
    // argument true, the text is taken as a character and "+" becomes its code 2B.
    EXPECT_EQ(DecimalEntryToValue("255", false), "FF");
    EXPECT_EQ(DecimalEntryToValue("+", true), "2B");
    // ConvertEditText rewrites the edit text when the base is switched, with true meaning "to
    // hex". Empty text converts to empty text.
    EXPECT_EQ(ConvertEditText("255", true), "FF");
    EXPECT_EQ(ConvertEditText("FF", false), "255");
    EXPECT_EQ(ConvertEditText("", false), "");
}

// ParameterLabel builds "(value) COMMAND - Name". Only E-spec values follow the base: 3E8 shows as
// 1000 in decimal display. C-spec indexes, strings and non-numeric values like ERROR are shown
// unchanged.
TEST(ValueEntry, LabelsInBothBases) {
    struct Case {
        const char* command;
        const char* name;
        const char* spec;
        const char* value;
        const char* hexLabel;
        const char* decimalLabel;
    };
    // Values longer than 20 characters are cut to 20 and followed by "...". The 24-character key
    // and the 26-character ID show their first 20 characters, and the ID is not converted to
    // decimal. An empty value drops the parentheses. Command "::" leaves the command part blank,
    // so 12 hex shows as "(18)  - Sleep Timer". Command "()" shows only the name even with a
    // value.
    const Case cases[] = {
        {"BD", "Interface Data Rate", "C;1200;2400;4800;9600", "3", "(3) BD - Interface Data Rate",
         "(3) BD - Interface Data Rate"},
        {"GT", "Guard Times", "E;2-0XCE4", "3E8", "(3E8) GT - Guard Times",
         "(1000) GT - Guard Times"},
        {"DL", "Destination", "E;0-0XFFFFFFFF", "", "DL - Destination", "DL - Destination"},
        {"DL", "Destination", "E;0-0XFFFFFFFF", "FFFFFFFF", "(FFFFFFFF) DL - Destination",
         "(4294967295) DL - Destination"},
        {"CC", kCommandSequenceCharacter, "E;0-FF", "2B", "(2B) CC - Command Sequence Character",
         "(+) CC - Command Sequence Character"},
        {"NI", "Node Identifier", "S;0;20;ASCII;", "Node 7", "(Node 7) NI - Node Identifier",
         "(Node 7) NI - Node Identifier"},
        {"KY", "Key", "S;0;32;HEX;", "00112233445566778899AABB",
         "(00112233445566778899...) KY - Key", "(00112233445566778899...) KY - Key"},
        {"ID", "PAN ID", "E;0-FFFF", "0123456789ABCDEF0123456789",
         "(0123456789ABCDEF0123...) ID - PAN ID", "(0123456789ABCDEF0123...) ID - PAN ID"},
        {"RT", "Retries", "E;0-FF", "ERROR", "(ERROR) RT - Retries", "(ERROR) RT - Retries"},
        {"::", "Sleep Timer", "E;0-0x7FFF", "12", "(12)  - Sleep Timer", "(18)  - Sleep Timer"},
        {"::", "Sleep Timer", "E;0-0x7FFF", "", "Sleep Timer", "Sleep Timer"},
        {"()", "Profile Note", "S;0;40;ASCII;", "note", "Profile Note", "Profile Note"},
    };
    for (const Case& c : cases) {
        // A fresh parameter for each case keeps fields from one row out of the next.
        ModemParameter p;
        p.command = c.command;
        p.name = c.name;
        p.valueSpec = c.spec;
        p.currentValue = c.value;
        EXPECT_EQ(ParameterLabel(p, true), c.hexLabel) << c.command << " " << c.value;
        EXPECT_EQ(ParameterLabel(p, false), c.decimalLabel) << c.command << " " << c.value;
    }
}

// The spec's first letter picks the editor: N gives none, C a choice list, E a value edit, and S
// or B a set button. An empty spec gives none.
TEST(ValueEntry, SpecKindsEditorsAndFormats) {
    struct Case {
        const char* spec;
        EditorKind editor;
        int kind;
        ValueFormat format;
    };
    // KindOfSpec returns 1 for an ASCII string and 2 when HEX appears anywhere in a string spec,
    // even after ASCII. It returns 0 for a string spec with no type and for every other spec.
    // FormatOfKind maps 0, 1 and 2 to Number, Text and Hex.
    const Case cases[] = {
        {"N", EditorKind::None, 0, ValueFormat::Number},
        {"C;OFF;ON", EditorKind::ChoiceList, 0, ValueFormat::Number},
        {"E;0-FF", EditorKind::ValueEdit, 0, ValueFormat::Number},
        {"S;0;20;ASCII;", EditorKind::SetButton, 1, ValueFormat::Text},
        {"S;0;32;HEX;", EditorKind::SetButton, 2, ValueFormat::Hex},
        {"S;0;32;ASCII;HEX", EditorKind::SetButton, 2, ValueFormat::Hex},  // HEX wins
        {"S;0;32", EditorKind::SetButton, 0, ValueFormat::Number},
        {"B;0", EditorKind::SetButton, 0, ValueFormat::Number},
        {"", EditorKind::None, 0, ValueFormat::Number},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorForSpec(c.spec), c.editor) << c.spec;
        EXPECT_EQ(KindOfSpec(c.spec), c.kind) << c.spec;
        EXPECT_EQ(FormatOfKind(KindOfSpec(c.spec)), c.format) << c.spec;
    }
    // Only "B;0" gives the Scan caption. ChoiceItems splits after the C and keeps an empty middle
    // item but not the empty text after a trailing semicolon, so a bare "C" yields no items.
    EXPECT_EQ(SetButtonCaption("B;0"), "Scan");
    EXPECT_EQ(SetButtonCaption("B;1"), "Set");
    EXPECT_EQ(SetButtonCaption("S;0;20;ASCII;"), "Set");
    EXPECT_EQ(ChoiceItems("C;OFF;;ON;"), (std::vector<std::string>{"OFF", "", "ON"}));
    EXPECT_TRUE(ChoiceItems("C").empty());
}
