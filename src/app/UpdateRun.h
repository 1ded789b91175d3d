// The command-line update run (/S with /D): the source tree copied and installed into the
// target, then, when the user agrees, the update archives of the FTP server.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

struct StartupOptions;

inline constexpr const char* kUpdateQuestion =
    "Would you like to check Halden's website for firmware updates? (Recommended)";

// How the run ends: 0 done (also when the user said no), 1 the download failed, 2 there was
// no terminal to ask and no --yes.
inline constexpr int kUpdateRunFailed = 1;
inline constexpr int kUpdateRunNeedsYes = 2;

struct SUpdateRunRequest {
    std::filesystem::path home;
    std::filesystem::path source;  // /S, resolved against the start directory
    std::filesystem::path target;  // /D, likewise
    std::string server;            // the FTP host setting
    bool yes = false;              // --yes: the question is answered yes
};

SUpdateRunRequest UpdateRunRequest(const std::filesystem::path& home, const StartupOptions& options,
                                   const std::string& server, bool yes);

class CDownloadMXIFile;

// The first part of either run: the source tree copied and installed, its summary shown.
void InstallSourceTree(CDownloadMXIFile& logic, const SUpdateRunRequest& request);
// The exit status after the automatic download.
int UpdateRunStatus(const CDownloadMXIFile& logic);

// Without a window: the question on the terminal (stdin), progress, messages and the summary
// on the stream. Returns the exit status.
int RunUpdateInConsole(const SUpdateRunRequest& request, std::FILE* stream);
