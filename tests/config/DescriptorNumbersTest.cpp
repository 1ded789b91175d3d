// Descriptor number texts: the number rule, the type number, default normalisation.
#include "config/DescriptorNumbers.h"

#include <gtest/gtest.h>

// ReadDescriptorNumber removes a "0x" or "0X" wherever it appears and reads the rest as hex, so
// "ab0xcd" reads as 0xABCD. It skips leading blanks and stops at the first non-hex character.
// Without the prefix it reads a signed decimal, and "-1" wraps to all 64 bits set. Decimal
// overflow saturates at 0x7FFFFFFFFFFFFFFF and hex overflow at all ones. Text with no digits gives
// 0.
TEST(DescriptorNumbers, NumberRule) {
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"0x1A", 0x1A},
        {"0X1a", 0x1A},
        {"  0x  ff", 0xFF},  // blanks after the removed "0X" are skipped
        {"0x12G4", 0x12},    // reading stops at the first non-hex character
        {"ab0xcd", 0xABCD},  // the two characters go wherever they are
        {"13", 13},
        {"  42xyz", 42},
        {"+7", 7},
        {"-1", 0xFFFFFFFFFFFFFFFF},
        {"abc", 0},
        {"", 0},
        {"0x", 0},
        {"99999999999999999999999", 0x7FFFFFFFFFFFFFFF},  // saturates
        {"0xFFFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFF},
    };
    for (auto [token, value] : cases)
        EXPECT_EQ(ReadDescriptorNumber(token), value) << token;
}

// The tokens here are already upper case. A leading letter maps to its alphabet position and the
// rest is ignored ("B7" → 2). The digits after the X in "0X1A" or "1X10" are read as hex and
// returned in decimal. Other text, even "0A" or "-3", is returned unchanged. Only an empty token
// gives no value.
TEST(DescriptorNumbers, TypeNumberConversions) {
    const std::pair<const char*, const char*> cases[] = {
        {"J", "10"},
        {"A", "1"},
        {"B7", "2"},
        {"Z", "26"},
        {"0X0A", "10"},
        {"0X1A", "26"},
        {"1X10", "16"},
        {"0X", "0"},
        {"10", "10"},
        {"24", "24"},
        {"0A", "0A"},
        {"-3", "-3"},
        {"0XFFFFFFFF", "4294967295"},
    };
    for (auto [token, converted] : cases) {
        const std::optional<std::string> result = ConvertTypeNumber(token);
        ASSERT_TRUE(result) << token;
        EXPECT_EQ(*result, converted) << token;
    }
    EXPECT_FALSE(ConvertTypeNumber(""));
}

// Only a lower-case "0x" counts as a prefix, and the text after it is kept as written, even when
// empty. Anything else is read as a decimal number, skipping leading blanks and dropping trailing
// text. It is stored as upper-case hex without leading zeros: "1000 ms" → 1000 → "3E8", and "-1" →
// "FFFFFFFF".
TEST(DescriptorNumbers, DefaultNormalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"0x0D", "0D"},
        {"13", "D"},
        {"0X0D", "0"},  // upper-case X is no prefix
        {"0x1f", "1f"},
        {"abc", "0"},
        {"", ""},
        {"0", "0"},
        {"255", "FF"},
        {"-1", "FFFFFFFF"},
        {"4294967296", "100000000"},
        {" 10", "A"},
        {"0x", ""},
        {"1000 ms", "3E8"},
    };
    for (auto [token, stored] : cases)
        EXPECT_EQ(NormaliseDefault(token), stored) << token;
}

// A "0x" token becomes a single character, the low byte of its code: 0x141 keeps 0x41, which is
// "A". Any other token, even the decimal "43", is stored as text.
TEST(DescriptorNumbers, AsciiDefaults) {
    const std::pair<const char*, std::string> cases[] = {
        {"0x2B", "+"}, {"0x41", "A"},    {"+", "+"},     {"43", "43"},
        {"", ""},      {"Node", "Node"}, {"0x141", "A"},  // one character: the low byte of the code
    };
    for (auto [token, stored] : cases)
        EXPECT_EQ(AsciiDefault(token), stored) << token;
}

// ReadHexNumber takes the "0x" prefix only when its second argument is true; otherwise reading
// stops at the "x" after "0" and gives 0. ReadDecimalNumber gives 0 when the text does not start
// with a digit or sign. IsHexText needs at least one character, and every character must be a hex
// digit.
TEST(DescriptorNumbers, PlainReaders) {
    EXPECT_EQ(ReadHexNumber("0x7FFF"), 0u);  // no prefix unless asked
    EXPECT_EQ(ReadHexNumber("0x7FFF", true), 0x7FFFu);
    EXPECT_EQ(ReadHexNumber(" 7fFf "), 0x7FFFu);
    EXPECT_EQ(ReadDecimalNumber("-32768"), -32768);
    EXPECT_EQ(ReadDecimalNumber("x1"), 0);
    EXPECT_TRUE(IsHexText("0aF"));
    EXPECT_FALSE(IsHexText(""));
    EXPECT_FALSE(IsHexText("1G"));
}
