// The process return code, its exit status and the return-code file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

// Exit codes of runs that are not configuration results.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;    // the port list file could not be written
inline constexpr int kExitUsage = 2;        // unknown option or missing value
inline constexpr int kExitNoDisplay = 3;    // the run needs a window and there is no display

// Return code of a configuration run whose profile cannot be loaded.
inline constexpr std::uint32_t kReturnProfileNotLoaded = 0x20;

// An exit status keeps 8 bits: codes below 256 pass as they are, the flash programmer's
// 0x200 ... 0x290 become 100 ... 109, any other larger code 255.
int ExitStatusFor(std::uint32_t returnCode);

// "korvane_rtcode-ttyUSB0.txt" for "/dev/ttyUSB0": "/dev/" dropped, other "/" made "_".
std::string ReturnCodeFileName(const std::string& portName);

// Writes the full code as "%X\r\n" into the return-code file in the home folder.
std::error_code WriteReturnCodeFile(const std::filesystem::path& home, const std::string& portName,
                                    std::uint32_t returnCode);

// The exit-code section of "--help".
std::string ExitStatusHelp();
