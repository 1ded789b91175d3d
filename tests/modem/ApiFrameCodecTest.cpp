// API frame envelope, escaping and value conversions as tables of known frames.
#include "modem/ApiFrameCodec.h"

#include <gtest/gtest.h>

#include "modem/ApiFrame.h"

namespace {
using Bytes = std::vector<std::uint8_t>;
}

TEST(ApiFrameCodec, QueryFrameForVr) {
    const Bytes data = {0x08, 0x01, 'V', 'R'};
    EXPECT_EQ(EncodeApiFrame(data, false), (Bytes{0x7E, 0x00, 0x04, 0x08, 0x01, 0x56, 0x52, 0x4E}));
    // Nothing in it needs escaping.
    EXPECT_EQ(EncodeApiFrame(data, true), EncodeApiFrame(data, false));
}

TEST(ApiFrameCodec, EscapingCoversLengthDataAndChecksum) {
    // 17 bytes of data: the length byte 0x11 is escaped.
    Bytes data(17, 0x00);
    data[0] = 0x08;
    Bytes frame = EncodeApiFrame(data, true);
    ASSERT_GE(frame.size(), 5u);
    EXPECT_EQ(frame[0], 0x7E);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 0x7D);
    EXPECT_EQ(frame[3], 0x31);

    // Data summing to 0x81 gives the checksum 0x7E, sent as 7D 5E; 0x13 and 0x7D in the data too.
    Bytes data2 = {0x08, 0x13, 0x7D, 0x01};  // sum 0x99 -> checksum 0x66
    Bytes frame2 = EncodeApiFrame(data2, true);
    EXPECT_EQ(frame2, (Bytes{0x7E, 0x00, 0x04, 0x08, 0x7D, 0x33, 0x7D, 0x5D, 0x01, 0x66}));
    Bytes data3 = {0x81};
    EXPECT_EQ(EncodeApiFrame(data3, true), (Bytes{0x7E, 0x00, 0x01, 0x81, 0x7D, 0x5E}));
}

TEST(ApiFrameCodec, FormatValueByKind) {
    struct Case {
        Bytes bytes;
        ValueFormat format;
        const char* text;
    } cases[] = {
        {{0x00, 0x12, 0xB4, 0x00}, ValueFormat::Number, "12B400"},
        {{0x00, 0x00}, ValueFormat::Number, "0"},
        {{}, ValueFormat::Number, "0"},
        {{0x10, 0xA5}, ValueFormat::Number, "10A5"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, ValueFormat::Number, "FFFFFFFFFFFFFFFF"},
        // Longer than 8 bytes: only the low 8 count.
        {{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2A}, ValueFormat::Number, "2A"},
        {{0x00, 0x0A, 0x00}, ValueFormat::Hex, "0A00"},
        {{0x0A, 0x00}, ValueFormat::Hex, "0A00"},
        {{'N', 'o', 'd', 'e', ' ', '7'}, ValueFormat::Text, "Node 7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatApiValue(c.bytes, c.format), c.text) << c.text;
}

TEST(ApiFrameCodec, ValueBytesByKind) {
    struct Case {
        const char* text;
        ValueFormat format;
        Bytes bytes;
    } cases[] = {
        {"3332", ValueFormat::Number, {0x33, 0x32}},
        {"C", ValueFormat::Number, {0x0C}},
        {"12B", ValueFormat::Number, {0x01, 0x2B}},
        {"", ValueFormat::Number, {}},
        {"Node 7", ValueFormat::Text, {'N', 'o', 'd', 'e', ' ', '7'}},
        {"0A0", ValueFormat::Hex, {0x0A, 0x00}},
        {"ABCD", ValueFormat::Hex, {0xAB, 0xCD}},
        {"abc", ValueFormat::Hex, {0xAB, 0x0C}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApiValueBytes(c.text, c.format), c.bytes) << c.text;
    EXPECT_EQ(ApiCommandName("ATVR"), "VR");
    EXPECT_EQ(ApiCommandName("VR"), "VR");
    EXPECT_EQ(ApiCommandName("ATNI"), "NI");
}

TEST(ApiFrame, TransmitRequests) {
    const std::uint8_t payload[] = {'H', 'i'};
    CApiFrame frame;
    EXPECT_EQ(frame.BuildTx16(0x1234, 0x01, 0x00, 2, payload), 2 + 9);
    // 7E 00 07 | 01 01 12 34 00 48 69 | checksum 0xFF - 0xF9 = 0x06
    EXPECT_EQ(frame.Bytes(),
              (Bytes{0x7E, 0x00, 0x07, 0x01, 0x01, 0x12, 0x34, 0x00, 'H', 'i', 0x06}));
    EXPECT_EQ(frame.Destination16(), 0x1234);
    EXPECT_EQ(frame.PayloadLength(), 2);

    EXPECT_EQ(frame.BuildTx64(0x0013A20040A1B2C3ull, 0x05, 0x01, 2, payload), 2 + 15);
    const Bytes& b = frame.Bytes();
    EXPECT_EQ(Bytes(b.begin() + 3, b.begin() + 13),
              (Bytes{0x00, 0x05, 0x00, 0x13, 0xA2, 0x00, 0x40, 0xA1, 0xB2, 0xC3}));
    std::uint64_t destination = 0;
    EXPECT_EQ(frame.GetDestination64(&destination), 0);
    EXPECT_EQ(destination, 0x0013A20040A1B2C3ull);
    EXPECT_EQ(frame.GetDestination64(nullptr), 1);

    // With escaping the 0x13 and 0x11 bytes of the address are escaped and counted.
    CApiFrame escaped(true);
    const std::uint8_t data[] = {0x11};
    std::uint16_t total = escaped.BuildTx16(0x1311, 0x01, 0x00, 1, data);
    EXPECT_EQ(total, escaped.Bytes().size());
    EXPECT_EQ(total, 1 + 9 + 3);
}
