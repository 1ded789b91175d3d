// Parsing of the command line into the start-up options and the application flags.
// Windows-style switches ("/PCOM3", "/BS115200") are recognised at the start of the line or
// right after a blank, with case-insensitive names and values that keep their case; every
// switch also has a GNU-style long option.
#pragma once

#include <string>
#include <vector>

#include "app/StartupOptions.h"
#include "app/TesmarApp.h"

struct SCommandLineResult {
    bool help = false;
    bool version = false;
    bool demo = false;
    bool json = false;  // the configuration run's record as JSON on stdout
    bool yes = false;   // --yes: the update run's question is answered yes
    std::string error;  // one line for stderr; the run then ends with exit code 2
};

// args excludes the program name.
SCommandLineResult ParseCommandLine(const std::vector<std::string>& args, StartupOptions& options,
                                    CTesmarApp& app);

// The text of "--help": switches, long options and exit codes.
std::string CommandLineHelp();
