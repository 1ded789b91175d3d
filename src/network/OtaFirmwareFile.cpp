// The firmware file of a node for an over-the-air update.
#include "network/OtaFirmwareFile.h"

#include <fstream>

#include "common/Text.h"

namespace fs = std::filesystem;

namespace {

// The file in folder whose name equals name without regard to case.
fs::path FindNoCase(const fs::path& folder, const std::string& name) {
    // The error_code overloads keep a missing folder from throwing; such a folder simply gives an
    // empty path.
    std::error_code error;
    // The exact name is tried first. The scan then returns the first case-insensitive match in
    // directory order, which the filesystem decides.
    if (fs::exists(folder / name, error))
        return folder / name;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (!entry.is_directory(error) && EqualsNoCase(entry.path().filename().string(), name))
            return entry.path();
    return {};
}

}  // namespace

// For example, "dir/Modem.MXI" gives the stem "Modem", and the search looks for "Modem.hex", then
// "Modem.ehx". Any other extension stays in the stem, so "x.txt" looks for "x.txt.hex".
SOtaFirmware OtaFirmwareFile(const fs::path& descriptor) {
    std::string stem = descriptor.filename().string();
    if (stem.size() >= 4 && EqualsNoCase(stem.substr(stem.size() - 4), ".mxi"))
        stem.resize(stem.size() - 4);
    // A file named just ".mxi" leaves nothing to search for.
    if (stem.empty())
        return {};
    // A bare file name is searched for in the current directory.
    const fs::path folder =
        descriptor.parent_path().empty() ? fs::path(".") : descriptor.parent_path();
    if (fs::path hex = FindNoCase(folder, stem + ".hex"); !hex.empty())
        return {hex, false};
    if (fs::path ehx = FindNoCase(folder, stem + ".ehx"); !ehx.empty())
        return {ehx, true};
    return {};
}

std::optional<std::string> ProfileDescriptorName(const fs::path& profile) {
    std::ifstream in(profile, std::ios::binary);
    std::string line;
    // eof after getline means the first line had no line end. Such a line counts as incomplete, so
    // a single line without a newline gives nothing.
    if (!in || !std::getline(in, line) || in.eof())
        return std::nullopt;
    // This drops the carriage return of a CRLF line.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return Trim(line);
}

SOtaFirmware OtaFirmwareForNode(const fs::path& profile,
                                const std::optional<fs::path>& chosenDescriptor,
                                const std::vector<fs::path>& descriptors) {
    // Without a profile the chosen modem's descriptor decides, and with no descriptor chosen there
    // is no file.
    if (profile.empty())
        return chosenDescriptor ? OtaFirmwareFile(*chosenDescriptor) : SOtaFirmware{};
    const std::optional<std::string> name = ProfileDescriptorName(profile);
    if (!name || name->empty())
        return {};
    const std::string wanted = ToUpper(*name);
    // The match is on a substring of the whole upper-cased path, and the first descriptor in
    // vector order wins. A name "AB" also matches ".../CAB.mxi".
    for (const fs::path& descriptor : descriptors)
        if (ToUpper(descriptor.string()).find(wanted) != std::string::npos)
            return OtaFirmwareFile(descriptor);
    return {};
}
