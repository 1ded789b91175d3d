// Intel hex and S-record files written by srec_cat (Debian's srecord) from random binaries
// with gaps load into page images that hold exactly those binaries.
#include <gtest/gtest.h>

#include <set>

#include "FirmwareText.h"
#include "firmware/FlashPage.h"
#include "firmware/OpenFirmwareFile.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace {

// An absolute path, so these tests need srecord installed there.
constexpr const char* kSrecCat = "/usr/bin/srec_cat";

// Writes the chunks as binaries and has srec_cat put them at their addresses in one file.
std::filesystem::path Convert(const CTempFolder& folder, const Memory& memory,
                              const std::string& name, const std::vector<std::string>& output) {
    // Each chunk goes to its own chunkN.bin and is passed as "-binary -offset start", so srec_cat
    // places it at its address. The output name and the format options follow "-o".
    std::vector<std::string> args;
    int n = 0;
    for (const auto& [start, bytes] : memory) {
        const std::string chunk = "chunk" + std::to_string(n++) + ".bin";
        folder.WriteFile(chunk, std::string(bytes.begin(), bytes.end()));
        args.insert(args.end(),
                    {(folder / chunk).string(), "-binary", "-offset", std::to_string(start)});
    }
    args.insert(args.end(), {"-o", (folder / name).string()});
    args.insert(args.end(), output.begin(), output.end());
    const SProcessResult result = RunProcess(kSrecCat, args);
    // A failed conversion reports srec_cat's error output. The path is returned anyway, and the
    // caller's reader checks then fail.
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return folder / name;
}

// Every page the binaries touch holds their bytes and 0xFF elsewhere; no other page exists.
void ExpectImageOf(const CFlashPage& image, const Memory& memory) {
    // The address-to-byte map of every chunk. A page is expected if it holds at least one of these
    // addresses, and written counts those addresses per page.
    const std::map<std::uint32_t, std::uint8_t> expected = BytesOf(memory);
    const std::uint32_t size = image.PageSize();
    std::set<std::uint32_t> pages;
    std::map<std::uint32_t, std::uint32_t> written;
    for (const auto& [address, value] : expected) {
        pages.insert(address / size);
        ++written[address / size];
    }
    std::set<std::uint32_t> loaded;
    for (const auto& [number, page] : image.Pages())
        loaded.insert(number);
    // This is an ASSERT so that the byte check below never looks at a page the map did not expect.
    ASSERT_EQ(loaded, pages);
    std::size_t mismatches = 0;
    for (const auto& [number, page] : image.Pages()) {
        // page.written must equal the number of bytes that came from the file, not the page size.
        EXPECT_EQ(page.written, written[number]) << number;
        for (std::uint32_t i = 0; i < size; ++i) {
            const auto it = expected.find(number * size + i);
            const std::uint8_t want = it == expected.end() ? 0xFF : it->second;
            // Bytes that differ are counted, so a bad page adds to one total instead of giving one
            // failure per byte.
            mismatches += page.data[i] != want;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(SrecCatImage, FilesFromAnotherToolLoadByteForByte) {
    // Gaps between the chunks, a chunk across a 64 KiB boundary, odd starts and lengths.
    const Memory memory = {{0x0000, RandomBytes(300, 1)},
                           {0x0801, RandomBytes(1000, 2)},
                           {0x1FF80, RandomBytes(517, 3)},
                           {0x30001, RandomBytes(77, 4)}};
    struct Case {
        const char* file;
        std::vector<std::string> output;
        std::uint16_t pageSize;
    } cases[] = {
        {"a.hex", {"-intel"}, 128},
        {"b.hex", {"-intel", "-output_block_size=255"}, 64},
        {"c.s19", {"-motorola"}, 256},
        {"d.s28", {"-motorola", "-address-length=3"}, 100},
        {"e.s37", {"-motorola", "-address-length=4", "-output_block_size=64"}, 512},
    };
    CTempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = Convert(folder, memory, c.file, c.output);
        std::unique_ptr<CFirmwareFile> reader = OpenFirmwareFile(path, false);
        ASSERT_NE(reader, nullptr);
        CFlashPage image;
        image.SetPageSize(c.pageSize);
        ASSERT_TRUE(image.LoadImage(*reader));
        ExpectImageOf(image, memory);
    }
}

TEST(SrecCatImage, SRecordsLongerThanTheReaderTakesAreRefused) {
    CTempFolder folder;
    // -obs=65 asks for 65 data bytes per record, more than the reader accepts.
    const auto path =
        Convert(folder, {{0, RandomBytes(200, 5)}}, "long.s19", {"-motorola", "-obs=65"});
    std::unique_ptr<CFirmwareFile> reader = OpenFirmwareFile(path, false);
    ASSERT_NE(reader, nullptr);
    CFlashPage image;
    // The load fails, and the reader keeps RecordTooLarge as the reason.
    EXPECT_FALSE(image.LoadImage(*reader));
    EXPECT_EQ(reader->Error(), FirmwareReadError::RecordTooLarge);
}

}  // namespace
