// The page image's checksums and CRCs, pages asked for by number, and the image checksum
// patch.
#include <gtest/gtest.h>

#include "FirmwareText.h"
#include "OwnBootloaderDevice.h"
#include "firmware/ChecksumPatch.h"
#include "firmware/Crc16.h"
#include "firmware/FlashPage.h"
#include "firmware/HexFile.h"

namespace {

CFlashPage Loaded(const Memory& memory, std::uint16_t pageSize) {
    const std::string text = IntelHexOf(memory);
    CHexFile reader;
    reader.OpenBytes(Bytes(text.begin(), text.end()), false);
    CFlashPage image;
    image.SetPageSize(pageSize);
    EXPECT_TRUE(image.LoadImage(reader));
    return image;
}

TEST(FlashPage, CrcCheckValues) {
    const std::string check = "123456789";
    const Bytes bytes(check.begin(), check.end());
    EXPECT_EQ(Crc16Buypass(bytes), 0xFEE8);
    EXPECT_EQ(Crc16Xmodem(bytes), 0x31C3);
    EXPECT_EQ(Crc16Buypass({}), 0);
    // The table-driven CRCs agree with a bit-by-bit one on other data too.
    const Bytes random = RandomBytes(1000, 3);
    EXPECT_EQ(Crc16Buypass(random), BitwiseCrc16(random, 0x8005));
    EXPECT_EQ(Crc16Xmodem(random), BitwiseCrc16(random, 0x1021));
}

TEST(FlashPage, PageCrcsCoverTheWholePage) {
    for (std::uint16_t size : {64, 128, 256, 512}) {
        SCOPED_TRACE(size);
        CFlashPage image = Loaded({{0, RandomBytes(size + 10, size)}}, size);
        ASSERT_EQ(image.PageCount(), 2u);
        image.ComputePageCrc16();
        EXPECT_EQ(image.CrcKind(), PageCrcKind::Crc16);
        for (const auto& [number, page] : image.Pages())
            EXPECT_EQ(page.crc, BitwiseCrc16(page.data, 0x8005));
        image.ComputePageCrcXmodem();
        EXPECT_EQ(image.CrcKind(), PageCrcKind::Xmodem);
        for (const auto& [number, page] : image.Pages())
            EXPECT_EQ(page.crc, BitwiseCrc16(page.data, 0x1021));  // 256 bytes too, not 0
    }
}

TEST(FlashPage, PagesAskedForByNumberAreBlankWithTheirChecks) {
    CFlashPage image = Loaded({{0, {1, 2, 3}}, {0x80, {4}}}, 64);
    image.ComputePageCrc16();
    ASSERT_EQ(image.PageCount(), 2u);
    EXPECT_EQ(image.HighestPage(), 2u);
    const PageRecord& blank = image.GetOrCreatePage(1);
    EXPECT_EQ(image.PageCount(), 3u);
    EXPECT_EQ(blank.data, Bytes(64, 0xFF));
    EXPECT_EQ(blank.written, 0u);
    EXPECT_EQ(blank.onesChecksum, static_cast<std::uint8_t>(~(64 * 0xFF)));
    EXPECT_EQ(blank.twosChecksum, static_cast<std::uint8_t>(-(64 * 0xFF)));
    EXPECT_EQ(blank.crc, BitwiseCrc16(Bytes(64, 0xFF), 0x8005));
    EXPECT_EQ(image.GetOrCreatePage(0).data[1], 2);  // an existing page is returned as it is
    EXPECT_EQ(image.PageCount(), 3u);
}

TEST(FlashPage, ZeroPageSizeKeepsTheCurrentOne) {
    CFlashPage image;
    EXPECT_EQ(image.PageSize(), CFlashPage::kDefaultPageSize);
    image.SetPageSize(64);
    image.SetPageSize(0);
    EXPECT_EQ(image.PageSize(), 64);
}

// The sum of the words of [start, end) without the four bytes at the position.
std::uint32_t WordSum(const Bytes& page, std::uint32_t start, std::uint32_t end,
                      std::uint32_t position, std::uint32_t width) {
    std::uint32_t sum = 0;
    for (std::uint32_t at = start; at < end;) {
        if (at == position) {
            at += 4;
            continue;
        }
        std::uint32_t word = 0;
        for (std::uint32_t i = 0; i < width; ++i)
            word |= static_cast<std::uint32_t>(page[at + i]) << (8 * i);
        sum += word;
        at += width;
    }
    return sum;
}

TEST(FlashPage, ChecksumPatchStoresTheNegatedSum) {
    using enum ChecksumPatchResult;
    const Bytes firmware = RandomBytes(256, 11);
    struct Case {
        ChecksumPatch patch;
        ChecksumPatchResult result;
    } cases[] = {
        {{0x100, 0x140, 0x13C, 4}, Applied},  // page 1 of 128-byte pages at 0x80: inside
        {{0x0A0, 0x0F0, 0x0A0, 4}, Applied},  // the position at the start is skipped
        {{0x0A0, 0x0C0, 0x0B0, 2}, Applied},  {{0x0A0, 0x0C0, 0x0B1, 1}, Applied},
        {{0x000, 0x040, 0x000, 4}, NoPage},    // page 0 is not in the image
        {{0x0F0, 0x100, 0x0F0, 4}, NoPage},    // end + width reaches into the next page
        {{0x080, 0x180, 0x17C, 4}, NoPage},    // the range spans the whole image
        {{0x080, 0x090, 0x17E, 4}, NoPage},    // the position lies outside the page
        {{0x080, 0x090, 0x080, 5}, BadWidth},  // no such width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch.start);
        CFlashPage image = Loaded({{0x80, firmware}}, 128);
        ASSERT_EQ(image.PageCount(), 2u);
        const auto before = image.Pages();
        EXPECT_EQ(ApplyChecksumPatch(image, c.patch), c.result);
        if (c.result != Applied) {
            for (const auto& [number, page] : before)
                EXPECT_EQ(image.Pages().at(number).data, page.data);
            continue;
        }
        const std::uint32_t number = c.patch.start / 128;
        const PageRecord& page = image.Pages().at(number);
        const std::uint32_t base = number * 128;
        std::uint32_t stored = 0;
        for (std::uint32_t i = 0; i < c.patch.width; ++i)
            stored |= static_cast<std::uint32_t>(page.data[c.patch.position - base + i]) << (8 * i);
        const std::uint32_t sum = WordSum(page.data, c.patch.start - base, c.patch.end - base,
                                          c.patch.position - base, c.patch.width);
        const std::uint32_t mask =
            c.patch.width == 4 ? 0xFFFFFFFFu : (1u << (8 * c.patch.width)) - 1;
        EXPECT_EQ(stored, (0u - sum) & mask);
        // Nothing else in the page changed, and the page checksums follow the new bytes.
        const Bytes& old = before.at(number).data;
        for (std::uint32_t i = 0; i < 128; ++i) {
            if (i < c.patch.position - base || i >= c.patch.position - base + c.patch.width) {
                EXPECT_EQ(page.data[i], old[i]) << i;
            }
        }
        std::uint8_t s = 0;
        for (std::uint8_t b : page.data)
            s = static_cast<std::uint8_t>(s + b);
        EXPECT_EQ(page.onesChecksum, static_cast<std::uint8_t>(~s));
    }
}

TEST(FlashPage, ChecksumPatchByHand) {
    // Words 0x0201, 0x0403 and 0x0605 around a checksum at 4: the sum skips 4..7.
    CFlashPage image = Loaded({{0, {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE, 5, 6}}}, 64);
    ASSERT_EQ(ApplyChecksumPatch(image, {0, 10, 4, 2}), ChecksumPatchResult::Applied);
    const std::uint16_t expected = static_cast<std::uint16_t>(0 - (0x0201 + 0x0403 + 0x0605));
    const Bytes& data = image.Pages().at(0).data;
    EXPECT_EQ(data[4], expected & 0xFF);
    EXPECT_EQ(data[5], expected >> 8);
    EXPECT_EQ(data[6], 0xEE);
    // Width 0: nothing to do.
    ASSERT_EQ(ApplyChecksumPatch(image, {0, 10, 4, 0}), ChecksumPatchResult::Applied);
    EXPECT_EQ(image.Pages().at(0).data, data);
}

}  // namespace
