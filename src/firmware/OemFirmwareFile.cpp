// OEM firmware file logic.
#include "firmware/OemFirmwareFile.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <system_error>

#include "common/Text.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The descriptor's name with ".mxi" replaced by the extension.
std::string WithExtension(const std::string& name, const std::string& extension) {
    // Searching a lowercase copy finds ".mxi" in any case. tolower keeps every position, so the
    // cut applies to the original name: "Modem.MXI" gives "Modem.oem", and a name without ".mxi"
    // just gets the extension appended.
    const std::string lower = Lower(name);
    const std::size_t at = lower.rfind(".mxi");
    return at == std::string::npos ? name + extension : name.substr(0, at) + extension;
}

// A file of that name in the folder, found without regard to case (file names are
// case-sensitive here, the descriptor and its firmware may differ in case).
fs::path FindNoCase(const fs::path& folder, const std::string& name) {
    std::error_code error;
    // An exact match is tried first. The scan then returns the first regular file whose name
    // matches regardless of case, or an empty path when none matches or the folder cannot be read.
    if (fs::is_regular_file(folder / name, error))
        return folder / name;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (EqualsNoCase(it->path().filename().string(), name) && it->is_regular_file(error))
            return it->path();
    return {};
}

std::string TimeStamp(const fs::path& path) {
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(path, error);
    if (error)
        return "";
    // The file clock is converted to the system clock so the time can be shown in local time. An
    // unreadable time gives an empty stamp.
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t t = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%H:%M:%S %a %d %b %Y", &local);
    return text;
}

}  // namespace

SOemResult CreateOemFirmwareFile(FlashProgram& flash, const SOemRequest& request,
                                 const std::function<std::string(int)>& errorText) {
    SOemResult result;
    const fs::path folder = request.baseFolder / "OEM";
    std::error_code error;
    // This is checked before the folder is created, so a failure removes only a folder this run
    // made.
    const bool folderExisted = fs::exists(folder, error);
    const std::string name = request.descriptorPath.filename().string();
    result.outputPath = folder / WithExtension(name, ".oem");

    flash.SetChecksumPatch(request.checksum.start, request.checksum.end, request.checksum.position,
                           request.checksum.width);
    std::string text = "Creating OEM Firmware File...";

    const fs::path descriptorFolder = request.descriptorPath.parent_path();
    // A ".hex" file takes precedence over ".ehx", and only an ".ehx" file is read as enciphered.
    fs::path source = FindNoCase(descriptorFolder, Lower(WithExtension(name, ".hex")));
    bool enciphered = false;
    if (source.empty()) {
        source = FindNoCase(descriptorFolder, Lower(WithExtension(name, ".ehx")));
        enciphered = !source.empty();
    }
    if (source.empty()) {
        result.code = kOemNoFirmwareFile;
    } else {
        text += "File time stamp:" + TimeStamp(source) + "\r\n";
        // The folder is made only after a firmware file is found, so a missing file leaves nothing
        // to remove.
        fs::create_directories(folder, error);
        result.code = flash.WriteScriptFile(source, request.displayName, request.hardwareLevel,
                                            request.firmwareVersion, enciphered,
                                            request.programmingOption, result.outputPath);
    }

    // errorText receives every non-zero code, 48 included. The output path is cleared so the
    // caller sees no file.
    if (result.code != 0) {
        result.text = text + errorText(result.code) + "\r\n" +
                      WithLineEnd(request.previousHelpText) + "Creating OEM Firmware File...Failed";
        result.outputPath.clear();
        // A failed run leaves no empty folder behind (fs::remove takes only an empty one).
        if (!folderExisted)
            fs::remove(folder, error);
    } else {
        result.text = text + "Creating OEM Firmware File...Complete\r\n" +
                      "OEM File Name and Path:\r\n" + result.outputPath.string();
    }
    return result;
}
