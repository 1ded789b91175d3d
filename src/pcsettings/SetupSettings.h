// The PC settings kept between runs in Setup.ini, section "RADIO1".
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline constexpr const char* kSetupFileName = "Setup.ini";
inline constexpr const char* kSetupSection = "RADIO1";

struct SSetupSettings {
    std::vector<std::string> userPorts;  // PORT0, PORT1, ...
    std::string currentPort;
    std::string baud = "9600";
    std::string flowControl = "NONE";
    std::string dataBits = "8";
    std::string parity = "NONE";
    std::string stopBits = "1";
};

// Reads the section; a missing, unreadable or damaged file gives the fallback values,
// and so does a file without "CurrentPort" (its user ports are read all the same).
SSetupSettings LoadSetupSettings(const std::filesystem::path& file,
                                 const std::string& section = kSetupSection);

// Rewrites the file with the one section.
std::error_code SaveSetupSettings(const std::filesystem::path& file, const SSetupSettings& settings,
                                  const std::string& section = kSetupSection);
