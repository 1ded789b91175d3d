// The real korvane executable: help, version, port listing and command-line errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/PtyPair.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace {

// Every run gets KORVANE_HOME pointed at a fresh temp folder, so no test reads or writes the real
// home folder.
SProcessResult Korvane(const std::vector<std::string>& args, const CTempFolder& home) {
    return RunProcess(KORVANE_EXECUTABLE, args, {{"KORVANE_HOME", home.Path().string()}});
}

TEST(KorvaneCli, HelpAndVersionGoToStdout) {
    CTempFolder home;
    SProcessResult help = Korvane({"--help"}, home);
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("--list-ports"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    EXPECT_EQ(help.err, "");

    SProcessResult version = Korvane({"--version"}, home);
    EXPECT_EQ(version.exitStatus, 0);
    // Using rfind with position 0 checks a prefix: the output must start with "korvane ".
    EXPECT_EQ(version.out.rfind("korvane ", 0), 0u);
    EXPECT_EQ(version.err, "");
}

TEST(KorvaneCli, UnknownOptionIsOneLineOnStderrAndExitTwo) {
    CTempFolder home;
    SProcessResult r = Korvane({"--frobnicate"}, home);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    // Only the start of stderr is checked, so the message must be the first line.
    EXPECT_EQ(r.err.rfind("korvane: unrecognized option '--frobnicate'\n", 0), 0u);
}

// A switch that needs a value and has none: exit 2 and the right spelling on stderr, before
// any port is opened. The port saved in Setup.ini is a pty whose master side listens.
TEST(KorvaneCli, ASwitchWithoutItsValueIsAUsageError) {
    // Each case pairs a command line with the exact first stderr line expected. Both the "/X
    // value" form and the "--name=" form with an empty value count as missing.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"/Fline.pro", "/P", "/dev/ttyUSB0"},
         "korvane: /P needs a value right after it, without a blank: /P/dev/ttyUSB0 or "
         "--port=/dev/ttyUSB0\n"},
        {{"/Fline.pro", "/P", "ttyUSB0"},
         "korvane: /P needs a value right after it, without a blank: /P/dev/ttyUSB0 or "
         "--port=/dev/ttyUSB0\n"},
        {{"/F", "/x.pro"},
         "korvane: /F needs a value right after it, without a blank: /Fline.pro or "
         "--profile=line.pro\n"},
        {{"--port=", "/Fline.pro"},
         "korvane: /P needs a value right after it, without a blank: /P/dev/ttyUSB0 or "
         "--port=/dev/ttyUSB0\n"},
        {{"--profile="},
         "korvane: /F needs a value right after it, without a blank: /Fline.pro or "
         "--profile=line.pro\n"},
        {{"/M", "/Fline.pro"},
         "korvane: /M needs a value right after it, without a blank: /Mvarro24 or "
         "--modem-type=varro24\n"},
        {{"/WC", "/Fline.pro"},
         "korvane: /WC needs a value right after it, without a blank: /WC/home/ann/descriptors "
         "or --work-folder=/home/ann/descriptors\n"},
        {{"/WS", "/Fline.pro"},
         "korvane: /WS needs a value right after it, without a blank: "
         "/WS/home/ann/more-descriptors or --second-work-folder=/home/ann/more-descriptors\n"},
        {{"/D", "/S/media/usb/update"},
         "korvane: /D needs a value right after it, without a blank: /D/srv/updates or "
         "--update-folder=/srv/updates\n"},
        {{"/D/srv/updates", "/S"},
         "korvane: /S needs a value right after it, without a blank: /S/media/usb/update or "
         "--update-server-folder=/media/usb/update\n"},
        {{"--update-host=", "/Fline.pro"},
         "korvane: /X needs a value right after it, without a blank: /Xftp.example.com or "
         "--update-host=ftp.example.com\n"},
    };
    // Each case gets a fresh home folder and pty, so one case's files or port traffic cannot
    // satisfy the next case's checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CTempFolder home;
        CPtyPair saved;
        // The saved port is the pty slave. If a bad command line were wrongly accepted and a run
        // started, its bytes would show up on the master side that is read below.
        home.WriteFile("Setup.ini",
                       "[RADIO1]\r\nCurrentPort=User (" + saved.SlavePath() + ")\r\nBaud=9600\r\n");
        home.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n");
        SProcessResult r =
            RunProcess(KORVANE_EXECUTABLE, c.args, {{"KORVANE_HOME", home.Path().string()}});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.out, "");
        // The comparison keeps stderr up to and including its first newline.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.line);
        // Nothing reached the saved port, and no run left a result behind.
        EXPECT_TRUE(saved.Read(1, 200).empty());
        // A file starting with korvane_rtcode would mean a run finished and wrote its return code,
        // which a usage error must never do.
        for (const auto& entry : std::filesystem::directory_iterator(home.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind("korvane_rtcode", 0),
                      std::string::npos);
    }
    // Written the right way, the port is taken.
    CTempFolder home;
    // Neither the port nor the profile exists. Exit 32 instead of 2 shows that the joined switches
    // were parsed and the run went on to fail later.
    SProcessResult r =
        Korvane({"/P/nonexistent/ttyKORVANE", "/F" + (home / "x.pro").string()}, home);
    EXPECT_EQ(r.exitStatus, 32) << r.err;
    // The return-code file holds 32 in hex. Its name keeps the leading slash as an underscore,
    // because the path does not start with "/dev/".
    EXPECT_EQ(home.ReadFile("korvane_rtcode-_nonexistent_ttyKORVANE.txt"), "20\r\n");
}

TEST(KorvaneCli, PortListingWritesTheFileAndStdoutInBothForms) {
    // The lowercase "/gp" shows that the switch is matched regardless of case.
    for (const char* form : {"/GP", "--list-ports", "/gp"}) {
        CTempFolder home;
        SProcessResult r = Korvane({form}, home);
        EXPECT_EQ(r.exitStatus, 0) << form << r.err;
        const std::string file = home.ReadFile("comport.txt");
        // The same entries: one "%s\r\n" line each in the file, one line each on stdout.
        std::string fromFile;
        // Stripping every CR from the file must give exactly stdout, so both hold the same entries
        // in the same order.
        for (char c : file)
            if (c != '\r')
                fromFile += c;
        EXPECT_EQ(fromFile, r.out) << form;
        std::size_t lines = 0;
        for (char c : r.out)
            lines += c == '\n';
        std::size_t crlf = 0;
        // Counting CRLF pairs in the file, and matching that count against stdout's newlines,
        // proves each file line ends in CRLF and not a bare LF.
        for (std::size_t i = 0; i + 1 < file.size(); ++i)
            crlf += file[i] == '\r' && file[i + 1] == '\n';
        EXPECT_EQ(lines, crlf);
        EXPECT_TRUE(std::filesystem::exists(home / "comport.txt"));
    }
}

// KORVANE_HOME names a regular file, so the home folder cannot be created there. The listing must
// fail, name comport.txt on stderr and print nothing to stdout.
TEST(KorvaneCli, PortListingIntoAFolderThatCannotBeMadeFails) {
    CTempFolder base;
    base.WriteFile("plainfile", "x");  // a file where the home folder should be
    SProcessResult r = RunProcess(KORVANE_EXECUTABLE, {"--list-ports"},
                                  {{"KORVANE_HOME", (base / "plainfile").string()}});
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.err.find("comport.txt"), std::string::npos);
    EXPECT_EQ(r.out, "");
}

TEST(KorvaneCli, TheWindowWithoutADisplaySaysSoInOneLine) {
    CTempFolder home;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--demo"}}) {
        // All three display variables are emptied, so the window can find no display. This holds
        // both with and without --demo.
        SProcessResult r = RunProcess(KORVANE_EXECUTABLE, args,
                                      {{"KORVANE_HOME", home.Path().string()},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"QT_QPA_PLATFORM", ""}});
        EXPECT_EQ(r.exitStatus, 3);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // The only newline is the last character, so the message is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find("no display"), std::string::npos);
    }
}

// With --demo the simulated modems are listed, and the files go under home/demo rather than home.
TEST(KorvaneCli, DemoListsTheSimulatedModems) {
    CTempFolder home;
    SProcessResult r = Korvane({"--demo", "--list-ports"}, home);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.out.find("(sim:varro)"), std::string::npos);
    EXPECT_NE(r.out.find("(sim:merrow-api)"), std::string::npos);
    EXPECT_NE(r.out.find("(sim:mesh)"), std::string::npos);
    // The demo keeps its files apart from the user's.
    EXPECT_TRUE(std::filesystem::exists(home / "demo" / "comport.txt"));
    EXPECT_FALSE(std::filesystem::exists(home / "comport.txt"));
    // Its update folder holds the bundled descriptors for the simulated modems.
    EXPECT_TRUE(std::filesystem::exists(home / "demo" / "update" / "varro" / "varro24_10a5.mxi"));
}

TEST(KorvaneCli, ExportsTheTestEntryPoint) {
    CTempFolder home;
    // The symbol must be in the dynamic symbol table for an outside caller to find it.
    SProcessResult r =
        RunProcess("/bin/sh", {"-c", std::string("nm -D --defined-only '") + KORVANE_EXECUTABLE +
                                         "' | grep -w TestDLLCAll"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find("TestDLLCAll"), std::string::npos);
}

}  // namespace
