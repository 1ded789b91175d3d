// The port listing run: writes the port list to comport.txt in the home folder and to stdout.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kPortListFileName = "comport.txt";

// Returns the process exit status.
int RunPortListing(const std::filesystem::path& home, const std::vector<std::string>& entries,
                   std::FILE* out, std::FILE* err);
