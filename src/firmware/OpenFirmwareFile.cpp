// Choice of the firmware reader.
#include "firmware/OpenFirmwareFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/Text.h"
#include "firmware/BinaryFile.h"
#include "firmware/FirmwareTables.h"
#include "firmware/HexFile.h"
#include "firmware/SRecordFile.h"

namespace {

// The first byte of the file, or -1 when it cannot be read.
int FirstByte(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    ::close(fd);
    return n == 1 ? byte : -1;
}

}  // namespace

bool CanReadFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<FirmwareFormat> ChooseFirmwareFormat(std::string_view path, int firstByte) {
    // The extension runs from the first full stop of the file name. (Counting from the first
    // full stop of the whole path would read every file below ~/.local as extensionless.)
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
        const std::string extension = ToUpper(name.substr(dot + 1));
        if (extension == "EBIN" || extension == "EBL")
            return FirmwareFormat::Binary;
    }
    if (firstByte == 'S')
        return FirmwareFormat::SRecord;
    if (firstByte == ':')
        return FirmwareFormat::IntelHex;
    return std::nullopt;
}

std::unique_ptr<CFirmwareFile> MakeFirmwareReader(FirmwareFormat format) {
    switch (format) {
        case FirmwareFormat::IntelHex:
            return std::make_unique<CHexFile>();
        case FirmwareFormat::SRecord:
            return std::make_unique<CSRecordFile>();
        case FirmwareFormat::Binary:
            return std::make_unique<CBinaryFile>();
    }
    return nullptr;
}

std::unique_ptr<CFirmwareFile> OpenFirmwareFile(const std::filesystem::path& path, bool scrambled) {
    int first = FirstByte(path);
    if (first >= 0 && scrambled)
        first = DecodeChar(static_cast<std::uint8_t>(first));
    const std::optional<FirmwareFormat> format = ChooseFirmwareFormat(path.string(), first);
    if (!format)
        return nullptr;
    std::unique_ptr<CFirmwareFile> reader = MakeFirmwareReader(*format);
    // The binary reader never decodes.
    if (!reader->Open(path, scrambled && *format != FirmwareFormat::Binary))
        return nullptr;
    return reader;
}
