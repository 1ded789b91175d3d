// A production line's way of working: one korvane per fixture port, all at once, sharing one
// home folder. Every run succeeds, every modem holds the profile, results.csv has one whole
// line per run and Setup.ini is left as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "common/Text.h"
#include "support/ChildProcess.h"
#include "support/RunProcess.h"
#include "support/ShareFolder.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// The shared folder supplies the descriptor file that each run's profile names.
const fs::path kShare = ShareFolder();

// Starts korvane without waiting; its output goes to files in the folder.
pid_t StartKorvane(const std::vector<std::string>& args, const fs::path& home,
                   const fs::path& output) {
    // In the child, the environment and the redirected stdout and stderr are set before
    // ExecProgram. If a redirect fails, the child leaves with 126 without running korvane.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KORVANE_HOME", home.c_str(), 1);
        if (!::freopen((output.string() + ".out").c_str(), "w", stdout) ||
            !::freopen((output.string() + ".err").c_str(), "w", stderr))
            ::_exit(126);
        ExecProgram(KORVANE_EXECUTABLE, args);
    }
    return pid;
}

TEST(ParallelRuns, EightModemsFromOneProfileAndOneHome) {
    constexpr int kModems = 8;
    CTempFolder home;
    CTempFolder work;
    // The profile's first line names varro24_10a5.mxi, so it is copied into the home update folder
    // where the runs look for it.
    fs::create_directories(home / "update/varro");
    fs::copy_file(kShare / "update/varro/varro24_10a5.mxi", home / "update/varro/varro24_10a5.mxi");
    // Each run takes its port from /P. The final check compares this exact text, so no run may
    // rewrite Setup.ini.
    const std::string setup = "[RADIO1]\r\nCurrentPort=NONE\r\nBaud=9600\r\n";
    home.WriteFile("Setup.ini", setup);
    work.WriteFile("line.pro",
                   "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n"
                   "[A]ID=3141\r\n[A]CH=11\r\n[A]NI=Line 4\r\n");

    std::vector<std::unique_ptr<CChildProcess>> modems;
    for (int i = 0; i < kModems; ++i) {
        const std::string link = (work / ("modem" + std::to_string(i))).string();
        modems.push_back(std::make_unique<CChildProcess>(
            KORVANE_MODEMSIM,
            std::vector<std::string>{"--link", link, "--state",
                                     (work / ("state" + std::to_string(i))).string(),
                                     "--guard-time", "100", "--no-pacing", "--serial",
                                     Format("13A2004000000%X", i + 1)}));
        // Korvane must not start until the simulator's link exists.
        ASSERT_TRUE(WaitFor([&] { return fs::exists(link); })) << link;
    }

    // All eight runs are started before any wait, so they run at the same time against the one
    // home folder.
    std::vector<pid_t> runs;
    for (int i = 0; i < kModems; ++i)
        runs.push_back(StartKorvane(
            {"/F" + (work / "line.pro").string(),
             "/P" + (work / ("modem" + std::to_string(i))).string(), "/BS9600", "/AT100", "/BT100"},
            home.Path(), work / ("run" + std::to_string(i))));
    for (int i = 0; i < kModems; ++i) {
        int status = -1;
        // The runs are reaped in start order. A failing run reports its own stderr file.
        ASSERT_EQ(::waitpid(runs[i], &status, 0), runs[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << i << ": " << work.ReadFile("run" + std::to_string(i) + ".err");
    }

    for (int i = 0; i < kModems; ++i) {
        // Each simulator's state file must hold the ID and CH values written from the profile.
        const std::string state = work.ReadFile("state" + std::to_string(i));
        EXPECT_NE(state.find("ID=3141"), std::string::npos) << i << state;
        EXPECT_NE(state.find("CH=11"), std::string::npos) << i << state;
    }
    std::istringstream lines(home.ReadFile("results.csv"));
    std::vector<std::string> serials;
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.find(",Write Parameters...Complete,0,"), std::string::npos) << line;
        // The serial begins after the comma. Each line must carry one, or the test stops.
        const std::size_t at = line.find(",13A2004000000");
        ASSERT_NE(at, std::string::npos) << line;
        serials.push_back(line.substr(at + 1, 14));
    }
    // Runs finish in any order, so the serials are sorted before comparing. Matching the expected
    // list proves exactly one line per modem, with none lost and none doubled.
    std::sort(serials.begin(), serials.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kModems; ++i)
        expected.push_back(Format("13A2004000000%X", i + 1));
    EXPECT_EQ(serials, expected);
    EXPECT_EQ(home.ReadFile("Setup.ini"), setup);
}

}  // namespace
