// Installing a ZIP update archive into a folder: every entry extracted with its stored path,
// descriptors added to the update summary, and with a filter only one modem's files kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class CUpdateSummary;

// The modem an archive restore asks for; with both values set, installing keeps only the
// descriptors of this type number and firmware version (and their firmware).
struct SArchiveFilter {
    std::string typeNumber;
    std::string firmwareVersion;
    bool Set() const { return !typeNumber.empty() && !firmwareVersion.empty(); }
};

// Gives the owner write permission on an existing file (its read-only attribute cleared).
void ClearReadOnly(const std::filesystem::path& path);

// Only a file whose upper-cased name holds ".ZIP" after its first character is an archive.
bool IsArchiveName(const std::string& fileName);

// The path below the target folder that an entry named so is extracted to ("\" counts as a
// separator); none when it would leave the folder (absolute, "..") or names no file.
std::optional<std::filesystem::path> EntryPathBelow(std::string_view name);

// Installs the archive into the target folder, which is created when missing. Every entry is
// extracted before any is put in place, so a full disk or a damaged entry installs nothing;
// an archive with an entry that would leave the folder (absolute, "..", a symbolic link) is
// refused whole. Empty on success and for a file that is not an archive by name, else why
// nothing was installed.
std::string InstallArchive(const std::filesystem::path& archive,
                           const std::filesystem::path& target, const SArchiveFilter& filter,
                           CUpdateSummary& summary);
