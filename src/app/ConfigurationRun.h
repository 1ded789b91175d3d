// The configuration run: a profile (or a modem type) written to the attached modem without
// the main window, ending with the return code in the return-code file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ResultsLog.h"
#include "app/StartupOptions.h"

class CAdvancedConfigure;
class COutput;

// Shows the profile window over the tab and returns when it closes (the /I and /V runs);
// autoStart starts the write by itself.
using ProfileWindowRunner =
    std::function<void(CAdvancedConfigure& tab, const std::string& title, bool autoStart)>;

// Runs the configuration and returns the process return code (also written to the file);
// the outcome in words (the tab's help text) goes to report. The run's record is appended to
// results.csv in the home folder and, when asked for, handed back.
std::uint32_t RunConfiguration(const std::filesystem::path& home, const StartupOptions& options,
                               const std::vector<std::string>& extraPorts,
                               const ProfileWindowRunner& profileWindow, COutput& report,
                               SRunRecord* record = nullptr);
