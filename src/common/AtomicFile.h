// Writes a file whole through a temporary file in the same folder that is renamed over
// the old one, so a crash or a full disk never leaves a half-written file behind.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

// Returns an empty error on success; on failure the old file is untouched.
std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view content);
