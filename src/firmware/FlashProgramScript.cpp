// Flash programmer: the ".oem" programming script, a header and the bootloader exchange of
// the old protocol recorded for programming a modem without this program.
#include <initializer_list>

#include "common/Text.h"
#include "firmware/FirmwareTables.h"
#include "firmware/FlashProgram.h"
#include "firmware/LeadingNumber.h"
#include "firmware/OpenFirmwareFile.h"
#include "firmware/WriteFileChecksum.h"

namespace {

constexpr std::uint16_t kScriptMagic = 0x93FD;
constexpr std::uint16_t kHeaderLength = 16;
constexpr std::size_t kChecksumOffset = 2;
constexpr std::size_t kLengthOffset = 4;

// A record is its byte count as a big-endian word followed by the bytes, so {'U'} is written as 00
// 01 'U'.
void Record(WriteFileChecksum& file, std::initializer_list<std::uint8_t> bytes) {
    file.WriteU16(static_cast<std::uint16_t>(bytes.size()));
    file.Write(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

// Hardware level "240" gives 24 and 0: all but the last character, then the last one.
std::pair<std::uint8_t, std::uint8_t> LevelBytes(const std::string& level) {
    // A single character is all minor: "2" gives 0 and 2, because the empty prefix reads as 0.
    if (level.empty() || level == FlashProgram::kNoHardwareLevel)
        return {0, 0};
    const auto major = static_cast<std::uint8_t>(LeadingNumber(level.substr(0, level.size() - 1)));
    const auto minor = static_cast<std::uint8_t>(LeadingNumber(level.substr(level.size() - 1)));
    return {major, minor};
}

// Errors are ignored because the file may not exist yet; the script stays in memory until Commit.
void Discard(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

int FlashProgram::WriteScriptFile(const std::filesystem::path& firmwarePath,
                                  const std::string& modemTypeName,
                                  const std::string& hardwareLevel,
                                  const std::string& firmwareVersion, bool enciphered,
                                  std::uint16_t pageSize, const std::filesystem::path& outputPath) {
    if (!CanReadFile(firmwarePath))
        return kFlashFileNotFound;
    if (!LoadFirmware(firmwarePath, enciphered, pageSize))
        return kFlashFileNotLoadable;
    if (!PatchImage())
        return kFlashFileNotLoadable;
    // Tollan modems take the two's-complement page checksum and get no 'I' or 'F' records or their
    // 'U' records.
    const bool tollan = EqualsNoCase(modemTypeName, "Tollan");

    WriteFileChecksum file;
    Log("Writing file header");
    // The 16-byte header holds the magic, then a checksum word at offset 2 and a length at offset
    // 4, both left 0 until the end. After them come the header length, two level bytes and the
    // version's first four characters padded with zeros.
    file.WriteU16(kScriptMagic);
    file.WriteU16(0);
    file.WriteU32(0);
    file.WriteU16(kHeaderLength);
    const auto [major, minor] = LevelBytes(hardwareLevel);
    file.Write(major);
    file.Write(minor);
    for (std::size_t i = 0; i < 4; ++i)
        file.Write(static_cast<std::uint8_t>(i < firmwareVersion.size() ? firmwareVersion[i] : 0));

    if (image_.PageCount() == 0) {
        Log("\r\nNo pages found to program module");
        Discard(outputPath);
        return kFlashIncompatible;
    }
    // The script carries one byte of page number: a larger one would program another page.
    if (*image_.HighestPage() > 0xFF) {
        Log("\r\nThe firmware image has more pages than the boot loader can number");
        Discard(outputPath);
        return kFlashIncompatible;
    }

    if (!tollan) {
        Record(file, {'I'});
        Record(file, {'U'});
    }
    // Each page record is size + 3 bytes: 'P', the page number, each data byte minus its index,
    // and the checksum minus the page size. Everything but 'P' goes through PayloadTransform, so
    // 0x10 at index 3 is stored as the transform of 0x0D.
    const std::uint16_t size = image_.PageSize();
    Status("Writing blocks", static_cast<int>(image_.PageCount()));
    for (const auto& [number, page] : image_.Pages()) {
        file.WriteU16(static_cast<std::uint16_t>(size + 3));
        file.Write('P');
        file.Write(PayloadTransform(static_cast<std::uint8_t>(number)));
        for (std::size_t i = 0; i < page.data.size(); ++i)
            file.Write(PayloadTransform(
                static_cast<std::uint8_t>(page.data[i] - static_cast<std::uint8_t>(i))));
        const std::uint8_t sum = tollan ? page.twosChecksum : page.onesChecksum;
        file.Write(PayloadTransform(static_cast<std::uint8_t>(sum - size)));
        Record(file, {'U'});
        Step();
    }
    if (!tollan) {
        Record(file, {'F'});
        Record(file, {'U'});
    }
    Record(file, {'C'});
    Record(file, {'U'});
    // A zero-length record ends the script.
    file.WriteU16(0);

    // Padding to an even size makes the last byte the high half of a full word.
    if (file.Size() % 2 != 0)
        file.Write(0);
    // The length goes in first so the checksum covers it. The checksum field still holds 0 here,
    // so writing 0 - Sum brings the word sum to 0; a sum of 0x1234 gives 0xEDCC.
    file.PutU32(kLengthOffset, static_cast<std::uint32_t>(file.Size()));
    file.PutU16(kChecksumOffset, static_cast<std::uint16_t>(0u - file.Sum()));
    // The error's value becomes the result code.
    if (const std::error_code error = file.Commit(outputPath)) {
        Discard(outputPath);
        return error.value();
    }
    Log("\r\nFirmware file written");
    return kFlashOk;
}
