// The command-line update run of the real korvane executable without a display: the source
// tree's "Update" archives are installed, then the loopback FTP server's.
#include <gtest/gtest.h>

#include <fstream>

#include "support/FtpServer.h"
#include "support/PtyPair.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"
#include "update/UpdateFiles.h"

namespace fs = std::filesystem;

namespace {

// Runs korvane with stdin from /dev/null and no display.
SProcessResult KorvaneWithoutTerminal(const fs::path& home, const std::vector<std::string>& args) {
    // The shell redirects stdin from /dev/null and then execs the executable, which is passed as
    // $0. The test's arguments arrive unchanged as $@, and the exit status is the program's own.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" < /dev/null", KORVANE_EXECUTABLE};
    shell.insert(shell.end(), args.begin(), args.end());
    // With the display variables and the Qt platform name all empty, the program has no display,
    // so it must answer on the console, as the tests below expect.
    return RunProcess("/bin/sh", shell,
                      {{"KORVANE_HOME", home.string()},
                       {"QT_QPA_PLATFORM", ""},
                       {"DISPLAY", ""},
                       {"WAYLAND_DISPLAY", ""}});
}

// Runs korvane with a terminal as stdin that already holds the user's answer.
SProcessResult KorvaneAnswering(const fs::path& home, const std::vector<std::string>& args,
                                const std::string& answer) {
    // The answer is written into the terminal pair before the program starts, so it is already
    // waiting when the question is read.
    CPtyPair terminal;
    terminal.Write(answer + "\n");
    // The program's stdin is opened by path on the slave side, so it sees a real terminal rather
    // than a pipe or /dev/null.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" < " + terminal.SlavePath(),
                                      KORVANE_EXECUTABLE};
    shell.insert(shell.end(), args.begin(), args.end());
    return RunProcess("/bin/sh", shell,
                      {{"KORVANE_HOME", home.string()},
                       {"QT_QPA_PLATFORM", ""},
                       {"DISPLAY", ""},
                       {"WAYLAND_DISPLAY", ""}});
}

// Each instance builds its own temporary tree: the home folder the program installs into, a source
// tree with one archive to install and one to keep, and a server root with one update archive.
struct SUpdateRunFiles {
    CTempFolder temp;
    // Members are initialised in declaration order, so temp exists before these paths are derived
    // from it.
    fs::path home = temp / "home";
    fs::path source = temp / "cd";
    fs::path root = temp / "root";

    SUpdateRunFiles() {
        // The source tree: archives to install below "Update", kept ones below "Archive".
        WriteModemFiles(temp / "m", "merrow", "merrow868_1003", "MERROW 868", "40", "1003");
        fs::create_directories(source / "Update" / "merrow");
        MakeZip(temp / "m", source / "Update" / "merrow" / "merrow868_1003.zip", {"merrow"});
        WriteModemFiles(temp / "o", "ossel", "osselxs_0312", "OSSEL XS", "50", "0312");
        fs::create_directories(source / "Archive" / "ossel");
        MakeZip(temp / "o", source / "Archive" / "ossel" / "osselxs_0312.zip", {"ossel"});
        // The server's update folder.
        WriteModemFiles(temp / "v", "varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5");
        // The server root holds the support/firmware/update path the program fetches from, with
        // one sub-folder per archive group.
        fs::create_directories(root / "support" / "firmware" / "update" / "varro");
        MakeZip(temp / "v", root / "support" / "firmware" / "update" / "varro" / "varro24_10a5.zip",
                {"varro"});
    }
};

}  // namespace

TEST(UpdateRun, InstallsTheSourceTreeThenTheServersArchives) {
    SUpdateRunFiles files;
    // The loopback server serves files.root, and Host() gives the address that is passed with /X.
    CFtpServer ftp(files.root);
    // /S names the source tree, /D the home folder and /X the server. --yes answers the web-check
    // question without asking.
    const SProcessResult r = KorvaneWithoutTerminal(
        files.home,
        {"/S" + files.source.string(), "/D" + files.home.string(), "/X" + ftp.Host(), "--yes"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Nothing goes to stdout; every progress and summary line is checked on stderr instead.
    EXPECT_EQ(r.out, "");
    // The source tree's archive and the server's archive are both unpacked into home/update, each
    // into its own sub-folder. The kept archive adds nothing to this listing.
    EXPECT_EQ(FilesBelow(files.home / "update"),
              (std::vector<std::string>{"merrow/merrow868_1003.ehx", "merrow/merrow868_1003.mxi",
                                        "varro/varro24_10a5.ehx", "varro/varro24_10a5.mxi"}));
    // Archives below "Archive" are kept for a later restore, not installed.
    EXPECT_TRUE(fs::exists(files.home / "archive" / "ossel" / "osselxs_0312.zip"));
    // The summary lines are found by substring because other output surrounds them; name and
    // version are separated by two tabs.
    EXPECT_NE(r.err.find("korvane: Update Summary: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("MERROW 868\t\t1003"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("VARRO 2.4 PRO\t\t10A5"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvane: Downloading: varro24_10a5\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvane: File download complete.\n"), std::string::npos) << r.err;
    // The source tree is untouched.
    EXPECT_TRUE(fs::exists(files.source / "Update" / "merrow" / "merrow868_1003.zip"));
}

TEST(UpdateRun, WithoutATerminalAndWithoutYesTheWebIsNotChecked) {
    SUpdateRunFiles files;
    CFtpServer ftp(files.root);
    const SProcessResult r = KorvaneWithoutTerminal(
        files.home, {"/S" + files.source.string(), "/D" + files.home.string(), "/X" + ftp.Host()});
    // Exit status 2 marks the question that could not be asked, and the message points to --yes.
    EXPECT_EQ(r.exitStatus, 2) << r.err;
    EXPECT_NE(r.err.find("there is no terminal to ask"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    // The source tree is installed all the same; nothing came from the server.
    EXPECT_EQ(FilesBelow(files.home / "update"),
              (std::vector<std::string>{"merrow/merrow868_1003.ehx", "merrow/merrow868_1003.mxi"}));
}

TEST(UpdateRun, AnUnreachableServerFailsWithExitOne) {
    SUpdateRunFiles files;
    // UnusedPort gives a port with no listener, so the connection fails and the run ends with
    // status 1 after its error messages.
    const SProcessResult r = KorvaneWithoutTerminal(
        files.home, {"/S" + files.source.string(), "/D" + files.home.string(),
                     "/X127.0.0.1:" + std::to_string(UnusedPort()), "--yes"});
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_NE(r.err.find("korvane: Download failed. Try again.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korvane: Error: "), std::string::npos) << r.err;
}

TEST(UpdateRun, AnEmptySourceFolderSaysNoFileFound) {
    SUpdateRunFiles files;
    fs::create_directories(files.temp / "empty");
    CFtpServer ftp(files.root);
    const SProcessResult r = KorvaneWithoutTerminal(
        files.home, {"/S" + (files.temp / "empty").string(), "/D" + files.home.string(),
                     "/X" + ftp.Host(), "--yes"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The not-found message shows the searched pattern, which is the folder joined with *.*.
    EXPECT_NE(r.err.find("korvane: No file found: " + (files.temp / "empty" / "*.*").string()),
              std::string::npos)
        << r.err;
    // The empty source folder does not stop the run: the server's archive is still installed and
    // the status is 0.
    EXPECT_TRUE(fs::exists(files.home / "update" / "varro" / "varro24_10a5.mxi"));
}

TEST(UpdateRun, TheQuestionIsAskedOnTheTerminal) {
    struct Case {
        const char* answer;
        bool fetched;
    };
    // An empty answer counts as no, matching the capital N in the [y/N] prompt; only "y" and "yes"
    // fetch from the server.
    for (const Case& c : {Case{"y", true}, Case{"yes", true}, Case{"n", false}, Case{"", false}}) {
        // Each case gets a fresh tree and server, so files installed by one case cannot satisfy
        // another case's check.
        SUpdateRunFiles files;
        CFtpServer ftp(files.root);
        const SProcessResult r = KorvaneAnswering(
            files.home,
            {"/S" + files.source.string(), "/D" + files.home.string(), "/X" + ftp.Host()},
            c.answer);
        EXPECT_EQ(r.exitStatus, 0) << c.answer << r.err;
        EXPECT_NE(r.err.find("Would you like to check Halden's website for firmware updates? "
                             "(Recommended) [y/N] "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(fs::exists(files.home / "update" / "varro" / "varro24_10a5.mxi"), c.fetched)
            << c.answer;
        // The source tree is installed whatever the answer is.
        EXPECT_TRUE(fs::exists(files.home / "update" / "merrow" / "merrow868_1003.mxi"));
    }
}

// With a display the automatic dialog runs; an archive without a descriptor installs without
// a summary box, so nothing waits on a user. A hung window ends at the time limit.
TEST(UpdateRun, WithADisplayTheAutomaticDialogDownloadsAndCloses) {
    CTempFolder temp;
    const fs::path home = temp / "home";
    const fs::path source = temp / "cd";
    fs::create_directories(source);
    // The only source file is not an archive, so nothing is installed from the source tree and the
    // file must not be copied into the home folder.
    std::ofstream(source / "readme.txt") << "not an archive";
    const fs::path work = temp / "work";
    fs::create_directories(work / "varro");
    std::ofstream(work / "varro" / "varro24_10a5.ehx") << "firmware only";
    const fs::path groups = temp / "root" / "support" / "firmware" / "update" / "varro";
    fs::create_directories(groups);
    // Zipping the sub-folder gives a single entry, the firmware file under its group folder, which
    // the final check looks for below home/update.
    MakeZip(work, groups / "firmware.zip", {"varro"});
    CFtpServer ftp(temp / "root");

    // timeout ends the run after 60 seconds with status 124. The offscreen Qt platform gives the
    // dialog a display that needs no screen.
    const SProcessResult r =
        RunProcess("/usr/bin/timeout",
                   {"60", KORVANE_EXECUTABLE, "/S" + source.string(), "/D" + home.string(),
                    "/X" + ftp.Host(), "--yes"},
                   {{"KORVANE_HOME", home.string()}, {"QT_QPA_PLATFORM", "offscreen"}});
    // ASSERT stops the test here, so a hung run reports only this message and not the checks that
    // follow.
    ASSERT_NE(r.exitStatus, 124) << "the update window did not close";
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_TRUE(fs::exists(home / "update" / "varro" / "varro24_10a5.ehx"));
    EXPECT_FALSE(fs::exists(home / "readme.txt"));
}
