// The set-string dialog's rules: OK, the hexadecimal filter and the odd-length rule.
#include "config/SetStringEntry.h"

#include <gtest/gtest.h>

// For HEX specs, lowercase is upper-cased and an odd length is made even. A leading '0' is dropped
// when there is one and more characters follow ("012" becomes "12", "00ABC" becomes "0ABC").
// Otherwise a '0' is put in front ("ABC" becomes "0ABC", "0" becomes "00"). Even lengths and the
// empty string stay as they are.
TEST(SetStringEntry, HexValuesOfOddLengthAreMadeEven) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABC", "0ABC"}, {"abc", "0ABC"},  {"00ABC", "0ABC"}, {"0", "00"},      {"5", "05"},
        {"012", "12"},   {"ABCD", "ABCD"}, {"", ""},          {"0ABC", "0ABC"},
    };
    for (auto [typed, stored] : cases) {
        CSetStringEntry entry("S;0;32;HEX;", typed);
        EXPECT_EQ(entry.Result(), stored) << typed;
    }
    CSetStringEntry ascii("S;0;32;ASCII;", "ABC");
    EXPECT_EQ(ascii.Result(), "ABC");  // only hexadecimal strings
}

// OK needs a length between the spec's minimum and maximum, but an empty text is always allowed. A
// fifth spec field gives one value that passes whatever its length, as "OPEN" does against a
// minimum of 8.
TEST(SetStringEntry, OkButton) {
    struct Case {
        const char* spec;
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"S;1;20;ASCII;", "", true},  // clearing the value is always possible
        {"S;1;20;ASCII;", "A", true},
        {"S;1;20;ASCII;", "12345678901234567890", true},
        {"S;1;20;ASCII;", "123456789012345678901", false},
        {"S;8;63;ASCII;", "short", false},
        {"S;8;63;ASCII;OPEN", "OPEN", true},
        {"S;0;32;HEX;", "ABCDEF", true},
        {"S;0;32;HEX;", "ABCDEG", false},  // pasted text with a non-hexadecimal character
        {"S;2;4;HEX;0", "0", true},
    };
    for (const Case& c : cases) {
        CSetStringEntry entry(c.spec, c.text);
        EXPECT_EQ(entry.OkEnabled(), c.ok) << c.spec << " " << c.text;
    }
    // Clear empties an over-long text, and OK comes back on because empty is always allowed.
    CSetStringEntry entry("S;1;20;ASCII;", "123456789012345678901");
    entry.Clear();
    EXPECT_EQ(entry.Text(), "");
    EXPECT_TRUE(entry.OkEnabled());
}

TEST(SetStringEntry, TitleAndTypedCharacters) {
    CSetStringEntry hex("S;0;32;HEX;", "");
    EXPECT_EQ(hex.Title(), "Set Hex String");
    EXPECT_TRUE(hex.UpperCaseInput());
    EXPECT_EQ(hex.Spec().min, 0);
    EXPECT_EQ(hex.Spec().max, 32);
    // Hex digits of either case are accepted, along with backspace and the 0x16 control character.
    // Other printable characters are refused.
    for (char c : std::string("0123456789abcdefABCDEF\b\x16"))
        EXPECT_TRUE(hex.AcceptTypedCharacter(c)) << c;
    for (char c : std::string("gG -+z"))
        EXPECT_FALSE(hex.AcceptTypedCharacter(c)) << c;

    CSetStringEntry text("S;1;20;ASCII;", "Node");
    EXPECT_EQ(text.Title(), "Set String");
    EXPECT_FALSE(text.UpperCaseInput());
    // An ASCII spec takes any letter, and the starting text is kept as it is.
    EXPECT_TRUE(text.AcceptTypedCharacter('g'));
    EXPECT_EQ(text.Text(), "Node");
}
