// The program's home folder: where its settings, lists and result files live.
// KORVANE_HOME when set, else the XDG data folder ($XDG_DATA_HOME or ~/.local/share)/korvane.
#pragma once

#include <filesystem>
#include <system_error>

std::filesystem::path HomeFolderPath();

// Creates the folder (and its parents) when missing.
std::error_code EnsureFolder(const std::filesystem::path& folder);
