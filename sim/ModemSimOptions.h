// Command line of korvane-modemsim: options into a modem configuration, and the help text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/SimConfig.h"
#include "sim/SimRemoteLink.h"

struct SModemSimOptions {
    SSimConfig config;
    std::string link;  // symlink to the slave path, if any
    bool tcp = false;  // served over TCP instead of a pseudo-terminal
    std::string tcpHost = "127.0.0.1";
    unsigned tcpPort = 0;   // 0: any free port
    std::string stateFile;  // non-volatile memory, if any
    std::vector<std::string> refused;
    int silentReplies = 0;
    // Bootloader faults for the first pages or blocks of the first programming.
    int pageFailures = 0;
    int checksumErrors = 0;
    int blockNaks = 0;
    // The device goes away (the terminal closes) at this step: "escape", "at:XX" (the first
    // AT command XX), "page:N" (bootloader page N) or "reboot" (the image check that starts
    // the new firmware).
    std::string vanishAt;
    // A far modem looping the data back over a link, for range tests.
    std::optional<SSimLinkConfig> farEnd;
    bool help = false;
};

// False with a one-line message in error for an unknown option or a bad value.
bool ParseModemSimOptions(const std::vector<std::string>& args, SModemSimOptions& options,
                          std::string& error);

std::string ModemSimHelp();
