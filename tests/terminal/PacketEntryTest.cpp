// The packet composer's field rules: hexadecimal typing and backspace, switching modes,
// paste, decoding and the byte count.
#include "terminal/PacketEntry.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keys typed into an empty field in hexadecimal mode; '<' is Backspace.
struct STypingCase {
    const char* name;
    const char* keys;
    // text is the field afterwards, count the complete bytes, expectHigh whether the next digit
    // starts a new byte, and bytes what GetBytes decodes.
    const char* text;
    int count;
    bool expectHigh;
    Bytes bytes;
};

class PacketTyping : public ::testing::TestWithParam<STypingCase> {};

TEST_P(PacketTyping, HexadecimalKeys) {
    const STypingCase& c = GetParam();
    CPacketEntry entry;
    entry.SetHexMode(true);
    for (const char* k = c.keys; *k; ++k) {
        if (*k == '<')
            entry.Backspace();
        else
            entry.Type(static_cast<unsigned char>(*k), false);
    }
    EXPECT_EQ(entry.Text(), c.text);
    EXPECT_EQ(entry.ByteCount(), c.count);
    EXPECT_EQ(entry.ExpectHigh(), c.expectHigh);
    EXPECT_EQ(entry.GetBytes(), c.bytes);
}

// Example for "41 42<4": "41 42 " loses its trailing blank to the backspace, and typing 4 puts the
// blank back first, giving "41 42 4". For "4142<<3", the backspaces remove the blank and the 2, so
// 3 completes 43.
INSTANTIATE_TEST_SUITE_P(
    Keys, PacketTyping,
    ::testing::Values(
        STypingCase{"HalfTypedByteIsNotCounted", "414", "41 4", 1, false, {0x41}},
        STypingCase{"LowerCaseCountsAsUpper", "0aff", "0A FF ", 2, true, {0x0A, 0xFF}},
        STypingCase{"OtherCharactersAreIgnored", "4 g-1", "41 ", 1, true, {0x41}},
        STypingCase{"BackspaceDeletesTheBlank", "41<", "41", 1, true, {0x41}},
        STypingCase{"BackspaceToEmptyAndAgain", "41<<<41", "41 ", 1, true, {0x41}},
        STypingCase{
            "BlankInsertedAfterABackspacedBlank", "41 42<4", "41 42 4", 2, false, {0x41, 0x42}},
        STypingCase{"BackspaceOnBlankBeforeDigits", "4142<<3", "41 43 ", 2, true, {0x41, 0x43}},
        STypingCase{"BackspaceOnEmptyField", "<<4", "4", 0, false, {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(PacketEntry, EditCommandsAreNotTyped) {
    CPacketEntry entry;
    entry.SetHexMode(true);
    // Control codes passed with the second argument true are refused and leave the field empty; a
    // letter is accepted and shown upper-case.
    for (int code : {3, 22, 24, 26})
        EXPECT_FALSE(entry.Type(code, true));
    EXPECT_TRUE(entry.Type('a', true));
    EXPECT_EQ(entry.Text(), "A");
}

TEST(PacketEntry, SwitchingModesConvertsTheField) {
    CPacketEntry entry;
    // Text mode counts every character, carriage return included, as one byte: 3 here.
    entry.SetText("AB\r");
    EXPECT_EQ(entry.ByteCount(), 3);
    entry.SetHexMode(true);
    EXPECT_EQ(entry.Text(), "41 42 0D ");
    EXPECT_EQ(entry.ByteCount(), 3);
    // A lone digit makes a half byte, which the switch back to text mode drops.
    entry.Type('0', false);
    entry.SetHexMode(false);  // the half-typed digit goes
    EXPECT_EQ(entry.Text(), "AB\r");
    entry.SetHexMode(true);
    entry.Clear();
    for (char c : std::string("4142"))
        entry.Type(c, false);
    entry.SetHexMode(false);
    EXPECT_EQ(entry.Text(), "AB");
    EXPECT_EQ(entry.GetBytes(), (Bytes{'A', 'B'}));
}

TEST(PacketEntry, PasteTypesTheTrimmedClipboard) {
    CPacketEntry entry;
    entry.SetHexMode(true);
    entry.Type('7', false);
    // Blanks and line breaks around and between the pairs are dropped, and the half-typed 7 from
    // before does not appear in the result.
    entry.Paste("  4a 00\r\n0d  \n");
    EXPECT_EQ(entry.Text(), "4A 00 0D ");
    EXPECT_EQ(entry.GetBytes(), (Bytes{0x4A, 0x00, 0x0D}));
    EXPECT_EQ(entry.ByteCount(), 3);
}

TEST(PacketEntry, DecodingSkipsLineBreaksAndDropsHalfBytes) {
    EXPECT_EQ(CPacketEntry::DecodeHex("41 42\r\n43 4"), (Bytes{0x41, 0x42, 0x43}));
    // A digit followed by a blank is a half byte. It is skipped, not joined with the next digit.
    EXPECT_EQ(CPacketEntry::DecodeHex("4 41"), (Bytes{0x41}));
    EXPECT_EQ(CPacketEntry::DecodeHex("00 FF"), (Bytes{0x00, 0xFF}));
    EXPECT_TRUE(CPacketEntry::DecodeHex("").empty());
}

}  // namespace
