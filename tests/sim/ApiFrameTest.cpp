// API frames on the wire: known vectors, escaping, and the reader's handling of noise.
#include <gtest/gtest.h>

#include "sim/ApiFrame.h"
#include "sim/ApiFrameReader.h"

namespace {

using namespace sim;

using Bytes = std::vector<std::uint8_t>;

// One known frame: its data, whether escaping is on, and the exact bytes on the wire.
struct SVector {
    const char* name;
    Bytes data;
    bool escaped;
    Bytes wire;
};

// Each wire form is 0x7E, a two-byte length counting the unescaped data bytes, the data, and a
// checksum. With escaping, 0x11 goes out as 7D 31, 0x7E as 7D 5E and the length 0x13 as 7D 33;
// QueryVr needs no escape, so both its forms match.
const SVector kVectors[] = {
    {"QueryVr", {0x08, 0x01, 'V', 'R'}, false, {0x7E, 0x00, 0x04, 0x08, 0x01, 0x56, 0x52, 0x4E}},
    {"QueryVrEscaped",
     {0x08, 0x01, 'V', 'R'},
     true,
     {0x7E, 0x00, 0x04, 0x08, 0x01, 0x56, 0x52, 0x4E}},
    {"ResponseVr",
     {0x88, 0x01, 'V', 'R', 0x00, 0x10, 0xA5},
     false,
     {0x7E, 0x00, 0x07, 0x88, 0x01, 0x56, 0x52, 0x00, 0x10, 0xA5, 0x19}},
    {"XonInData", {0x23, 0x11}, true, {0x7E, 0x00, 0x02, 0x23, 0x7D, 0x31, 0xCB}},
    {"XonInDataUnescaped", {0x23, 0x11}, false, {0x7E, 0x00, 0x02, 0x23, 0x11, 0xCB}},
    {"DelimiterAsFrameId",
     {0x08, 0x7E, 'I', 'D'},
     true,
     {0x7E, 0x00, 0x04, 0x08, 0x7D, 0x5E, 0x49, 0x44, 0xEC}},
    {"EscapedLengthAndChecksum", Bytes(0x13, 0x00), true, {0x7E, 0x00, 0x7D, 0x33, 0x00, 0x00,
                                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                           0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}},
};

class ApiFrameVectors : public ::testing::TestWithParam<SVector> {};

TEST_P(ApiFrameVectors, EncodeAndReadBack) {
    const SVector& v = GetParam();
    EXPECT_EQ(EncodeApiFrame(v.data, v.escaped), v.wire);

    CApiFrameReader reader;
    reader.SetEscaped(v.escaped);
    std::vector<CApiFrameReader::Result> results;
    // Fed one byte at a time, the reader must say Pending for every byte but the last, Frame on
    // the last, and then hand back the data.
    for (std::uint8_t b : v.wire)
        results.push_back(reader.Feed(b));
    EXPECT_EQ(results.back(), CApiFrameReader::Result::Frame);
    for (std::size_t i = 0; i + 1 < results.size(); ++i)
        EXPECT_EQ(results[i], CApiFrameReader::Result::Pending) << "byte " << i;
    EXPECT_EQ(reader.Data(), v.data);
}

INSTANTIATE_TEST_SUITE_P(Known, ApiFrameVectors, ::testing::ValuesIn(kVectors),
                         [](const auto& test) { return std::string(test.param.name); });

// Returns the last result other than Pending, or Pending when every byte gave Pending.
CApiFrameReader::Result FeedAll(CApiFrameReader& reader, const Bytes& bytes) {
    CApiFrameReader::Result last = CApiFrameReader::Result::Pending;
    for (std::uint8_t b : bytes) {
        CApiFrameReader::Result r = reader.Feed(b);
        if (r != CApiFrameReader::Result::Pending)
            last = r;
    }
    return last;
}

TEST(ApiFrameReader, BadChecksumIsReportedAndTheNextFrameStillReads) {
    CApiFrameReader reader;
    // The third argument makes a frame whose checksum byte is 0x4F where QueryVr carries 0x4E;
    // after reporting it the reader still takes the next frame.
    Bytes bad = EncodeApiFrame({0x08, 0x01, 'V', 'R'}, false, true);
    EXPECT_EQ(bad.back(), 0x4F);
    EXPECT_EQ(FeedAll(reader, bad), CApiFrameReader::Result::BadChecksum);
    EXPECT_EQ(FeedAll(reader, EncodeApiFrame({0x08, 0x02, 'H', 'V'}, false)),
              CApiFrameReader::Result::Frame);
    EXPECT_EQ(reader.Data(), (Bytes{0x08, 0x02, 'H', 'V'}));
}

TEST(ApiFrameReader, SkipsNoiseAndRefusesImpossibleLengths) {
    CApiFrameReader reader;
    // Bytes before any 0x7E are skipped, and a length of 0 or 0xFFFF is discarded as soon as its
    // second byte arrives.
    EXPECT_EQ(FeedAll(reader, {'O', 'K', '\r', 0x00}), CApiFrameReader::Result::Pending);
    EXPECT_EQ(FeedAll(reader, {0x7E, 0x00, 0x00}), CApiFrameReader::Result::Discarded);
    EXPECT_EQ(FeedAll(reader, {0x7E, 0xFF, 0xFF}), CApiFrameReader::Result::Discarded);
    EXPECT_EQ(FeedAll(reader, EncodeApiFrame({0x08, 0x03, 'C', 'H'}, false)),
              CApiFrameReader::Result::Frame);
}

TEST(ApiFrameReader, WithEscapingABareDelimiterStartsAFreshFrame) {
    CApiFrameReader reader;
    reader.SetEscaped(true);
    Bytes cut = EncodeApiFrame({0x08, 0x01, 'V', 'R'}, true);
    // Only the delimiter, both length bytes and two data bytes remain; the next frame's bare 0x7E
    // restarts the reader rather than joining the cut one.
    cut.resize(5);
    EXPECT_EQ(FeedAll(reader, cut), CApiFrameReader::Result::Pending);
    EXPECT_EQ(FeedAll(reader, EncodeApiFrame({0x08, 0x04, 'I', 'D'}, true)),
              CApiFrameReader::Result::Frame);
    EXPECT_EQ(reader.Data(), (Bytes{0x08, 0x04, 'I', 'D'}));
}

}  // namespace
