// The korvane-modemsim tool: help, usage errors, serving one connection after another on
// its pseudo-terminal (and link), non-volatile memory across restarts with --state, and the
// reset switch on SIGUSR1.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "ModemSimProcess.h"
#include "SimHost.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace {

constexpr std::chrono::milliseconds kGuard{50};

// Help goes to stdout with exit 0 and empty stderr, naming each option as well as the SIGUSR1
// reset and the exit statuses.
TEST(ModemSimTool, HelpListsOptionsAndExitStatus) {
    SProcessResult r = RunProcess(KORVANE_MODEMSIM, {"--help"});
    EXPECT_EQ(r.exitStatus, 0);
    for (const char* option : {"--link", "--state", "--api", "--guard-time", "--latency",
                               "--no-pacing", "--firmware", "--hardware", "--no-escape-sequence",
                               "--echo", "--refuse", "SIGUSR1", "reset switch", "Exit status"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    EXPECT_EQ(r.err, "");
}

TEST(ModemSimTool, UsageErrorsAreOneLineAndExitTwo) {
    // Each case must exit 2 with empty stdout and exactly one stderr line prefixed with the
    // program name. The cases include malformed --tcp values and --tcp combined with --link.
    const std::vector<std::vector<std::string>> cases{
        {"--frobnicate"}, {"--api", "3"},     {"--guard-time"}, {"--refuse", "ZZ"},
        {"--echo=1"},     {"--tcp", "70000"}, {"--tcp", "x:1"}, {"--tcp", "0", "--link", "m"}};
    for (const auto& args : cases) {
        SProcessResult r = RunProcess(KORVANE_MODEMSIM, args);
        EXPECT_EQ(r.exitStatus, 2) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("korvane-modemsim: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    SProcessResult r = RunProcess(KORVANE_MODEMSIM, {"--frobnicate"});
    EXPECT_EQ(r.err, "korvane-modemsim: unrecognized option '--frobnicate'\n");
}

// Escapes, then sends each command, joining every reply (starting with the escape's OK) into one
// string. A port that will not open yields text that matches no expected reply.
std::string Session(const std::string& port, const std::vector<std::string>& commands) {
    CSimHost host;
    if (!host.Open(port))
        return "cannot open " + port;
    std::string replies = host.Escape(kGuard);
    for (const std::string& c : commands)
        replies += host.Command(c);
    return replies;
}

TEST(ModemSimTool, ServesConsecutiveConnectionsAndKeepsStoredValues) {
    CTempFolder folder;
    const std::string link = (folder / "modem").string();
    const std::string state = (folder / "nv").string();
    const std::vector<std::string> args{"--guard-time", "50", "--no-pacing", "--firmware", "2A0B",
                                        "--link",       link, "--state",     state};
    {
        CModemSimProcess tool(args);
        // The first stdout line is the pseudo-terminal slave path, and --link makes a symlink that
        // points to it.
        const std::string slave = tool.ReadLine(kWaitMs);
        ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;
        EXPECT_EQ(std::filesystem::read_symlink(link), slave);

        // Two sessions in one run: the second opens the slave path directly and sees the NI the
        // first one set, so the tool keeps serving after a host closes.
        EXPECT_EQ(Session(link, {"ATVR", "ATNI Bench", "ATWR", "ATCN"}), "OK\r2A0B\rOK\rOK\rOK\r");
        EXPECT_EQ(Session(slave, {"ATNI", "ATCN"}), "OK\rBench\rOK\r");
        // Stopping also removes the --link symlink.
        EXPECT_EQ(tool.Stop(), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
    // On exit the state file holds the NI stored by ATWR, and the second run reads it back.
    EXPECT_NE(folder.ReadFile("nv").find("NI=42656E6368"), std::string::npos)
        << folder.ReadFile("nv");
    {
        CModemSimProcess tool(args);
        ASSERT_FALSE(tool.ReadLine(kWaitMs).empty());
        EXPECT_EQ(Session(link, {"ATNI"}), "OK\rBench\r");
        EXPECT_EQ(tool.Stop(), 0);
    }
}

TEST(ModemSimTool, ServesOverTcpOneConnectionAtATime) {
    CModemSimProcess tool(
        {"--guard-time", "50", "--no-pacing", "--firmware", "2A0B", "--tcp", "0"});
    const std::string port = tool.ReadLine(kWaitMs);
    ASSERT_EQ(port.rfind("tcp:127.0.0.1:", 0), 0u) << port;
    // ATAC here applies the new NI without storing it.
    EXPECT_EQ(Session(port, {"ATVR", "ATNI Bench", "ATAC", "ATCN"}), "OK\r2A0B\rOK\rOK\rOK\r");
    {
        CSimHost first;
        ASSERT_TRUE(first.Open(port));
        ASSERT_EQ(first.Escape(kGuard), "OK\r");
        // The board's service is taken: a second program's connection is closed at once.
        CCommPort second;
        ASSERT_TRUE(second.Open(port, SPortSettings{}));
        second.SetTimeout(kWaitMs);
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        EXPECT_EQ(second.Read(1, &byte, &got), EIO);
        EXPECT_EQ(first.Command("ATNI"), "Bench\r");
    }
    EXPECT_EQ(tool.Stop(), 0);
}

TEST(ModemSimTool, SigUsr1PressesTheResetSwitch) {
    CModemSimProcess tool({"--guard-time", "50", "--no-pacing"});
    const std::string slave = tool.ReadLine(kWaitMs);
    ASSERT_FALSE(slave.empty());
    CSimHost host;
    ASSERT_TRUE(host.Open(slave));
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    ASSERT_EQ(host.Command("ATCH 0F"), "OK\r");
    ASSERT_EQ(host.Command("ATAC"), "OK\r");
    ASSERT_EQ(host.Command("ATCH"), "F\r");

    // SIGUSR1 logs the reset on stderr. RestartSilence restarts the host's guard timing so the
    // escape that follows is accepted. CH was applied with ATAC but never stored, so it reverts to
    // C.
    ASSERT_TRUE(tool.Signal(SIGUSR1));
    EXPECT_EQ(tool.ReadErrorLine(kWaitMs), "korvane-modemsim: reset");
    host.RestartSilence();
    // Out of command mode, with the stored channel back.
    EXPECT_EQ(host.Escape(kGuard), "OK\r");
    EXPECT_EQ(host.Command("ATCH"), "C\r");
    host.Close();
    EXPECT_EQ(tool.Stop(), 0);
}

// A state file the tool cannot use, here one with a CH line, exits 1 rather than the usage status
// 2, and writes nothing to stdout.
TEST(ModemSimTool, UnusableStateFileExitsOne) {
    CTempFolder folder;
    folder.WriteFile("nv", "CH=1B\n");
    SProcessResult r = RunProcess(KORVANE_MODEMSIM, {"--state", (folder / "nv").string()});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("korvane-modemsim: cannot read state file", 0), 0u) << r.err;
}

}  // namespace
