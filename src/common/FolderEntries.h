// Folder listings that every scan sees in the same order, and folders that the program's
// texts spell in several cases ("Update", "update").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The entries of a folder sorted by name; none when it cannot be read.
std::vector<std::filesystem::directory_entry> SortedEntries(const std::filesystem::path& folder);

// An existing folder of this name in any case below parent, else parent / lowerName (not
// created here).
std::filesystem::path FindNamedFolder(const std::filesystem::path& parent,
                                      const std::string& lowerName);
