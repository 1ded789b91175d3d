// Files for the web update tests: descriptors, firmware and ZIP archives made with Debian's
// zip tool.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A descriptor with one parameter, of this display name, type number and firmware version.
std::string DescriptorText(const std::string& displayName, const std::string& typeNumber,
                           const std::string& version);

// Writes name.mxi and name.ehx into folder/group, as a maker's update group holds them.
void WriteModemFiles(const std::filesystem::path& folder, const std::string& group,
                     const std::string& name, const std::string& displayName,
                     const std::string& typeNumber, const std::string& version);

// Runs "zip" in the folder over the members (paths relative to it), storing their relative
// paths; links are stored as links. Fails the test when zip does.
void MakeZip(const std::filesystem::path& folder, const std::filesystem::path& archive,
             const std::vector<std::string>& members);

// Renames an entry of an archive with zipnote (to store names zip itself would not write).
void RenameZipEntry(const std::filesystem::path& archive, const std::string& from,
                    const std::string& to);

// Every regular file and link below the folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);
