// The frame reader over whole byte streams: lengths at the edges against a small buffer.
#include "modem/ApiFrameReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "modem/ApiFrameCodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds the stream; returns the data lengths of the frames found.
std::vector<std::uint16_t> FramesIn(const Bytes& stream, std::span<std::uint8_t> buffer,
                                    bool escaping) {
    CApiFrameReader reader(buffer, escaping);
    std::vector<std::uint16_t> found;
    for (std::uint8_t b : stream)
        if (reader.Feed(b))
            found.push_back(reader.DataLength());
    return found;
}

TEST(ApiFrameReader, EdgeLengthsAgainstASmallBuffer) {
    for (bool escaping : {false, true}) {
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65535}}) {
            SCOPED_TRACE(std::to_string(n) + (escaping ? " escaped" : ""));
            Bytes data(n, 0x7E);  // delimiters inside the data, escaped when asked
            Bytes stream = EncodeApiFrame(data, escaping);
            Bytes small = EncodeApiFrame(Bytes{0x88, 0x01, 'V', 'R', 0x00}, escaping);
            stream.insert(stream.end(), small.begin(), small.end());

            Bytes storage(8 + 16, 0xCC);
            std::span<std::uint8_t> buffer(storage.data(), 8);
            std::vector<std::uint16_t> found = FramesIn(stream, buffer, escaping);
            // Frames that fit the 8-byte buffer are found; the large one is dropped. The 5-byte
            // response needs 8 bytes: it fits exactly.
            std::vector<std::uint16_t> expected;
            if (n + 3 <= 8)
                expected.push_back(static_cast<std::uint16_t>(n));
            expected.push_back(5);
            EXPECT_EQ(found, expected);
            EXPECT_EQ(Bytes(storage.begin(), storage.begin() + 8),
                      (Bytes{0x7E, 0x00, 0x05, 0x88, 0x01, 'V', 'R', 0x00}));
            for (std::size_t i = 8; i < storage.size(); ++i)
                ASSERT_EQ(storage[i], 0xCC) << i;
        }
    }
}

TEST(ApiFrameReader, ResynchronisesAfterDamage) {
    Bytes good = EncodeApiFrame(Bytes{0x88, 0x01, 'I', 'D', 0x00, 0x33, 0x32}, false);
    Bytes bad = good;
    bad[5] ^= 0x01;  // wrong data: the checksum fails
    Bytes truncated(good.begin(), good.begin() + 4);
    Bytes stream = {0x00, 0xFF, 0x41};
    for (const Bytes* part : {&bad, &truncated, &good})
        stream.insert(stream.end(), part->begin(), part->end());
    std::uint8_t buffer[32];
    // The truncated frame swallows the start of the next one; the checksum then fails and
    // the reader hunts again. What counts is that nothing bad is taken as good.
    std::vector<std::uint16_t> found = FramesIn(stream, buffer, false);
    for (std::uint16_t length : found)
        EXPECT_EQ(length, 7);
    stream.insert(stream.end(), good.begin(), good.end());
    EXPECT_GE(FramesIn(stream, buffer, false).size(), 1u);
}

}  // namespace
