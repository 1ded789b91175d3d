// The real korvane executable: help, version, port listing and command-line errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace {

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
    EXPECT_EQ(version.out.rfind("korvane ", 0), 0u);
    EXPECT_EQ(version.err, "");
}

TEST(KorvaneCli, UnknownOptionIsOneLineOnStderrAndExitTwo) {
    CTempFolder home;
    SProcessResult r = Korvane({"--frobnicate"}, home);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("korvane: unrecognized option '--frobnicate'\n", 0), 0u);
}

TEST(KorvaneCli, PortListingWritesTheFileAndStdoutInBothForms) {
    for (const char* form : {"/GP", "--list-ports", "/gp"}) {
        CTempFolder home;
        SProcessResult r = Korvane({form}, home);
        EXPECT_EQ(r.exitStatus, 0) << form << r.err;
        const std::string file = home.ReadFile("comport.txt");
        // The same entries: one "%s\r\n" line each in the file, one line each on stdout.
        std::string fromFile;
        for (char c : file)
            if (c != '\r')
                fromFile += c;
        EXPECT_EQ(fromFile, r.out) << form;
        std::size_t lines = 0;
        for (char c : r.out)
            lines += c == '\n';
        std::size_t crlf = 0;
        for (std::size_t i = 0; i + 1 < file.size(); ++i)
            crlf += file[i] == '\r' && file[i + 1] == '\n';
        EXPECT_EQ(lines, crlf);
        EXPECT_TRUE(std::filesystem::exists(home / "comport.txt"));
    }
}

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
        SProcessResult r = RunProcess(KORVANE_EXECUTABLE, args,
                                      {{"KORVANE_HOME", home.Path().string()},
                                       {"DISPLAY", ""},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"QT_QPA_PLATFORM", ""}});
        EXPECT_EQ(r.exitStatus, 3);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find("no display"), std::string::npos);
    }
}

TEST(KorvaneCli, DemoListsTheSimulatedModems) {
    CTempFolder home;
    SProcessResult r = Korvane({"--demo", "--list-ports"}, home);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(r.out.find("(sim:varro)"), std::string::npos);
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
