// The ".oem" programming script: header, records, the checksum that makes the file's words
// sum to 0, the Tollan variant, and the cases that leave no file.
#include <gtest/gtest.h>

#include <cstring>

#include "FirmwareText.h"
#include "OwnBootloaderDevice.h"
#include "ProgressLog.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace {

// The header fields as Parse decodes them, with the length-prefixed records after the 16-byte
// header. A file shorter than the header leaves every field zero.
struct SScript {
    std::uint16_t magic, checksum, headerLength;
    std::uint32_t length;
    std::uint8_t major, minor;
    std::string version;
    std::vector<Bytes> records;
    std::size_t recordsEnd = 0;  // offset after the 0 length that ends the records
};

// Reads a big-endian word at offset at. The caller must make sure at + 1 is inside the string.
std::uint16_t U16(const std::string& f, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(f[at]) << 8) |
                                      static_cast<std::uint8_t>(f[at + 1]));
}

// Layout read here: magic at 0, checksum at 2, a 32-bit length at 4 with its high word first,
// header length at 8, major and minor at 10 and 11, and four version characters at 12. Records
// start at 16. Each is a 2-byte length followed by that many bytes, and the list ends at a zero
// length or at the end of the file.
SScript Parse(const std::string& f) {
    SScript s{};
    if (f.size() < 16)
        return s;
    s.magic = U16(f, 0);
    s.checksum = U16(f, 2);
    s.length = (static_cast<std::uint32_t>(U16(f, 4)) << 16) | U16(f, 6);
    s.headerLength = U16(f, 8);
    s.major = static_cast<std::uint8_t>(f[10]);
    s.minor = static_cast<std::uint8_t>(f[11]);
    s.version = f.substr(12, 4);
    std::size_t at = 16;
    while (at + 2 <= f.size()) {
        const std::uint16_t n = U16(f, at);
        at += 2;
        if (n == 0)
            break;
        // A record whose length runs past the end of the file is cut to the bytes that are there,
        // so a short file still parses.
        s.records.emplace_back(f.begin() + static_cast<std::ptrdiff_t>(at),
                               f.begin() + static_cast<std::ptrdiff_t>(std::min(f.size(), at + n)));
        at += n;
    }
    // recordsEnd lies just after the zero length. Without a terminator it is where the loop
    // stopped, at the end or one byte before it.
    s.recordsEnd = at;
    return s;
}

// Adds the file as big-endian words: bytes at even offsets are high bytes and bytes at odd offsets
// are low bytes. An odd last byte counts as the high byte of a word whose low byte is 0. Example:
// 01 02 FE FE gives 0x0102 + 0xFEFE = 0x10000, which truncates to 0.
std::uint16_t WordSum(const std::string& f) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < f.size(); ++i)
        sum += i % 2 == 0 ? static_cast<std::uint8_t>(f[i]) << 8 : static_cast<std::uint8_t>(f[i]);
    return static_cast<std::uint16_t>(sum);
}

// The string's characters without its terminating zero.
Bytes Text(const char* t) {
    return Bytes(t, t + std::strlen(t));
}

class ScriptFile : public ::testing::Test {
  protected:
    // The callback is installed before any test writes, so the log holds every call from every
    // write in the test.
    void SetUp() override { program.SetProgressCallback(progress.Callback()); }

    // Writes the memory as an Intel hex file, then builds the unenciphered script with version
    // text "1084". The result is WriteScriptFile's code, 0 on success.
    int Write(const Memory& memory, const std::string& type, const std::string& level,
              std::uint16_t pageSize = 64) {
        folder.WriteFile("fw.hex", IntelHexOf(memory));
        return program.WriteScriptFile(folder / "fw.hex", type, level, "1084", false, pageSize,
                                       folder / "OEM" / "fw.oem");
    }

    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder folder;
    FlashProgram program;
    CProgressLog progress;
};

TEST_F(ScriptFile, RecordsTheOldProtocolExchange) {
    // The tests create the OEM folder themselves. FailuresLeaveNoFile shows that WriteScriptFile
    // returns ENOENT for a folder that does not exist.
    std::filesystem::create_directories(folder / "OEM");
    // With 64-byte pages, the 70 bytes at 0 fill page 0 and reach page 1, and the 5 bytes at 0x80
    // fall in page 2. That makes three pages.
    const Memory memory = {{0x00, RandomBytes(70, 1)}, {0x80, RandomBytes(5, 2)}};
    struct Case {
        const char* type;
        bool tollan;
    } cases[] = {{"Varro", false}, {"TOLLAN", true}, {"tollan", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(Write(memory, c.type, "240"), 0);
        const std::string file = folder.ReadFile("OEM/fw.oem");
        const SScript s = Parse(file);
        EXPECT_EQ(s.magic, 0x93FD);
        EXPECT_EQ(s.length, file.size());
        EXPECT_EQ(file.size() % 2, 0u);
        EXPECT_EQ(s.headerLength, 16);
        EXPECT_EQ(s.major, 24);
        EXPECT_EQ(s.minor, 0);
        EXPECT_EQ(s.version, "1084");
        // The checksum word is part of the sum, so a correct file sums to 0 modulo 0x10000.
        EXPECT_EQ(WordSum(file), 0);
        EXPECT_GE(file.size(), s.recordsEnd);
        EXPECT_LE(file.size(), s.recordsEnd + 1);  // at most the pad byte follows

        std::vector<Bytes> expected;
        if (!c.tollan)
            expected = {Text("I"), Text("U")};
        for (const auto& [number, page] : program.Image().Pages()) {
            // A page record is 'P', the page number, each data byte minus its index, and the
            // checksum minus 64, all through PayloadTransform. A 64-byte page gives 1 + 1 + 64 + 1
            // = 67 bytes.
            Bytes record = {'P', PayloadTransform(static_cast<std::uint8_t>(number))};
            for (std::size_t i = 0; i < page.data.size(); ++i)
                record.push_back(PayloadTransform(static_cast<std::uint8_t>(page.data[i] - i)));
            // Tollan records carry the page's two's-complement checksum and the other types its
            // ones'-complement checksum.
            const std::uint8_t sum = c.tollan ? page.twosChecksum : page.onesChecksum;
            record.push_back(PayloadTransform(static_cast<std::uint8_t>(sum - 64)));
            expected.push_back(record);
            expected.push_back(Text("U"));
        }
        if (!c.tollan) {
            expected.push_back(Text("F"));
            expected.push_back(Text("U"));
        }
        expected.push_back(Text("C"));
        expected.push_back(Text("U"));
        EXPECT_EQ(s.records, expected);

        // The modem side undoes the transform: the pages come back as the firmware's bytes.
        const Bytes& page0 = s.records[c.tollan ? 0 : 2];
        ASSERT_EQ(page0.size(), 67u);
        EXPECT_EQ(PayloadInverse(page0[1]), 0);
        for (std::size_t i = 0; i < 64; ++i)
            EXPECT_EQ(static_cast<std::uint8_t>(PayloadInverse(page0[2 + i]) + i), memory.at(0)[i]);
    }
    // The log collects all three cases. RangeOf finds the first "Writing blocks" call and
    // StepsAfter counts only the steps after the last one, so both must be 3.
    EXPECT_EQ(progress.RangeOf("Writing blocks"), 3);  // pages 0, 1 and 2
    EXPECT_EQ(progress.StepsAfter("Writing blocks"), 3);
    const std::vector<std::string> logs = progress.Logs();
    ASSERT_GE(logs.size(), 2u);
    // These are the last two logs of the last case's run.
    EXPECT_EQ(logs[logs.size() - 2], "Writing file header");
    EXPECT_EQ(logs.back(), "\r\nFirmware file written");
}

TEST_F(ScriptFile, HardwareLevelBytes) {
    std::filesystem::create_directories(folder / "OEM");
    struct Case {
        const char* level;
        std::uint8_t major, minor;
    } cases[] = {{"240", 24, 0},
                 {"1005", 100, 5},
                 {"7", 0, 7},
                 {"No Hardware Level Needed", 0, 0},
                 {"", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // A one-byte image at address 0 is enough, since only the header's level bytes are
        // checked.
        ASSERT_EQ(Write({{0, {1}}}, "Varro", c.level), 0);
        const SScript s = Parse(folder.ReadFile("OEM/fw.oem"));
        EXPECT_EQ(s.major, c.major);
        EXPECT_EQ(s.minor, c.minor);
    }
}

TEST_F(ScriptFile, OddLengthIsPaddedAndStillSumsToZero) {
    std::filesystem::create_directories(folder / "OEM");
    // Page size 63: each page record is 2 + 66 bytes, so the file's length is odd unpadded.
    ASSERT_EQ(Write({{0, RandomBytes(63, 9)}}, "Tollan", "240", 63), 0);
    const std::string file = folder.ReadFile("OEM/fw.oem");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.size() % 2, 0u);
    // The pad byte is zero, so it adds nothing to the word sum, and the length field counts it.
    EXPECT_EQ(file.back(), '\0');
    EXPECT_EQ(Parse(file).length, file.size());
    EXPECT_EQ(WordSum(file), 0);
}

// A checksum range that no page holds is no reason to refuse: the script carries the image
// as it is, and the log says the patch was skipped.
TEST_F(ScriptFile, ChecksumRangeOverSeveralPagesWritesTheImageUnpatched) {
    std::filesystem::create_directories(folder / "OEM");
    // At 64 bytes a page, these 128 bytes fill pages 0 and 1 exactly.
    const Bytes image = RandomBytes(128, 12);
    program.SetChecksumPatch(0, 0x7D, 0x7E, 2);
    ASSERT_EQ(Write({{0, image}}, "Varro", "240"), 0);
    const SScript script = Parse(folder.ReadFile("OEM/fw.oem"));
    EXPECT_NE(progress.AllLogs().find("Checksum patch skipped"), std::string::npos);
    // Page records keep the file's bytes (the payload transform is not undone here: the two
    // pages' records equal those of a run without any patch).
    FlashProgram plain;
    CTempFolder other;
    std::filesystem::create_directories(other / "OEM");
    other.WriteFile("fw.hex", IntelHexOf({{0, image}}));
    ASSERT_EQ(plain.WriteScriptFile(other / "fw.hex", "Varro", "240", "1084", false, 64,
                                    other / "OEM" / "fw.oem"),
              0);
    EXPECT_EQ(script.records, Parse(other.ReadFile("OEM/fw.oem")).records);
}

TEST_F(ScriptFile, FailuresLeaveNoFile) {
    std::filesystem::create_directories(folder / "OEM");
    // A stale script is put in place first, so the check below shows that a failure removes an
    // existing file, not only that it creates none.
    folder.WriteFile("OEM/fw.oem", "an older script");
    // An image without pages.
    folder.WriteFile("fw.hex", HexRecord(1, 0, {}));
    EXPECT_EQ(program.WriteScriptFile(folder / "fw.hex", "Varro", "240", "1084", false, 64,
                                      folder / "OEM" / "fw.oem"),
              kFlashIncompatible);
    EXPECT_FALSE(std::filesystem::exists(folder / "OEM" / "fw.oem"));
    EXPECT_EQ(progress.Logs().back(), "\r\nNo pages found to program module");

    // More pages than one byte can number.
    EXPECT_EQ(Write({{0x4000, {1}}}, "Varro", "240"), kFlashIncompatible);
    EXPECT_FALSE(std::filesystem::exists(folder / "OEM" / "fw.oem"));

    // A folder that does not exist: the system's error code.
    folder.WriteFile("fw.hex", IntelHexOf({{0, {1}}}));
    // The error code from the file system comes back as the return value.
    EXPECT_EQ(program.WriteScriptFile(folder / "fw.hex", "Varro", "240", "1084", false, 64,
                                      folder / "missing" / "fw.oem"),
              ENOENT);

    // No firmware file, and an enciphered one.
    EXPECT_EQ(program.WriteScriptFile(folder / "none.hex", "Varro", "240", "1084", false, 64,
                                      folder / "OEM" / "fw.oem"),
              kFlashFileNotFound);
    folder.WriteFile("fw.ehx", "enciphered bytes");
    // The true argument asks for an enciphered file. Content that cannot be loaded gives
    // kFlashFileNotLoadable and a host message, captioned "Error", that names the file.
    EXPECT_EQ(program.WriteScriptFile(folder / "fw.ehx", "Varro", "240", "1084", true, 64,
                                      folder / "OEM" / "fw.oem"),
              kFlashFileNotLoadable);
    ASSERT_FALSE(host.Messages().empty());
    EXPECT_NE(host.Messages().back().text.find((folder / "fw.ehx").string()), std::string::npos);
    EXPECT_EQ(host.Messages().back().caption, "Error");
}

}  // namespace
