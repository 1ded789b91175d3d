// Installing archives made with Debian's zip: descriptors and firmware land below the
// target folder, the summary names them, a filter keeps one modem, hostile and damaged
// archives install nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "support/TempFolder.h"
#include "update/ArchiveInstall.h"
#include "update/UpdateFiles.h"
#include "update/UpdateSummary.h"

namespace fs = std::filesystem;

namespace {

// Two groups: a Varro modem in "varro" and a Tollan modem in "tollan".
fs::path TwoGroupArchive(const CTempFolder& temp, const std::string& name = "new.zip") {
    // Each modem's descriptor and firmware go in a folder of their own, and zip is given the
    // folders, so the entries keep their group path.
    const fs::path source = temp / "source";
    WriteModemFiles(source, "varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5");
    WriteModemFiles(source, "tollan", "tollan_zb_8048", "TOLLAN ZB", "33", "8048");
    const fs::path archive = temp / name;
    MakeZip(source, archive, {"varro", "tollan"});
    return archive;
}

// Listed in name order, each with its group folder first.
const std::vector<std::string> kTwoGroupFiles = {
    "tollan/tollan_zb_8048.ehx", "tollan/tollan_zb_8048.mxi", "varro/varro24_10a5.ehx",
    "varro/varro24_10a5.mxi"};

}  // namespace

TEST(ArchiveInstall, InstallsEveryEntryWithItsPathAndReportsItsModemsEveryTime) {
    CTempFolder temp;
    const fs::path archive = TwoGroupArchive(temp);
    const fs::path update = temp / "home" / "update";
    // A second install over the first must overwrite without error and still report both modems,
    // not only new ones.
    for (int round = 0; round < 2; ++round) {
        CUpdateSummary summary;
        EXPECT_EQ(InstallArchive(archive, update, {}, summary), "") << round;
        EXPECT_EQ(FilesBelow(update), kTwoGroupFiles) << round;
        // After the heading comes one line per modem: name, two tabs, version, CRLF. TOLLAN comes
        // first though its folder is second in the archive.
        EXPECT_EQ(summary.Text(),
                  std::string(kSummaryHeading) + "TOLLAN ZB\t\t8048\r\nVARRO 2.4 PRO\t\t10A5\r\n")
            << round;
    }
    std::ifstream firmware(update / "varro" / "varro24_10a5.ehx");
    std::string line;
    std::getline(firmware, line);
    EXPECT_EQ(line, "firmware of varro24_10a5");
}

TEST(ArchiveInstall, SummaryJoinsTheVersionsOfOneModem) {
    CUpdateSummary summary;
    // MERROW is listed first though added after VARRO, because lines are in name order. The two
    // VARRO versions are joined with a comma in the order added.
    summary.Add("VARRO", "10A2");
    summary.Add("MERROW", "1003");
    summary.Add("VARRO", "10A5");
    EXPECT_EQ(summary.Text(),
              std::string(kSummaryHeading) + "MERROW\t\t1003\r\nVARRO\t\t10A2, 10A5\r\n");
}

TEST(ArchiveInstall, FilterKeepsOnlyTheMatchingDescriptorAndItsFirmware) {
    CTempFolder temp;
    const fs::path source = temp / "source";
    // Both modems in one group; the descriptor of the first comes first in the archive.
    WriteModemFiles(source, "varro", "varro24_10a2", "VARRO 2.4", "24", "10A2");
    WriteModemFiles(source, "varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5");
    const fs::path archive = temp / "varro.zip";
    MakeZip(source, archive,
            {"varro/varro24_10a2.mxi", "varro/varro24_10a2.ehx", "varro/varro24_10a5.mxi",
             "varro/varro24_10a5.ehx"});
    const fs::path update = temp / "update";
    // A firmware file of the other modem that was there before stays.
    fs::create_directories(update / "varro");
    std::ofstream(update / "varro" / "varro24_10a2.ehx") << "old";

    CUpdateSummary summary;
    // Only 24/10A5 matches, so the 10a2 descriptor and firmware in the archive are not installed.
    // The varro24_10a2.ehx found afterwards is the old one written above.
    EXPECT_EQ(InstallArchive(archive, update, {"24", "10A5"}, summary), "");
    EXPECT_EQ(FilesBelow(update),
              (std::vector<std::string>{"varro/varro24_10a2.ehx", "varro/varro24_10a5.ehx",
                                        "varro/varro24_10a5.mxi"}));
    EXPECT_EQ(summary.Text(), std::string(kSummaryHeading) + "VARRO 2.4 PRO\t\t10A5\r\n");

    // Nothing matches: every new file goes again, and nothing is reported.
    const fs::path other = temp / "other";
    CUpdateSummary none;
    // With 99 no descriptor matches, so both the folder and the summary end up empty, and the call
    // still reports no error.
    EXPECT_EQ(InstallArchive(archive, other, {"99", "10A5"}, none), "");
    EXPECT_TRUE(FilesBelow(other).empty()) << FilesBelow(other).front();
    EXPECT_TRUE(none.Empty());
}

TEST(ArchiveInstall, OnlyNamesWithZipAfterTheFirstCharacterAreArchives) {
    struct Case {
        const char* name;
        bool archive;
    };
    // ".zip" in any case must start after the first character. X.zip.bak has it at position 1 and
    // is accepted. ".zip" has it at position 0 and "zip" has no dot, so both are refused.
    const Case cases[] = {{"X.zip.bak", true}, {"x.ZIP", true}, {".zip", false},
                          {"x.txt", false},    {"a.zip", true}, {"zip", false}};
    CTempFolder temp;
    const fs::path source = temp / "source";
    WriteModemFiles(source, "varro", "v", "VARRO", "24", "10A5");
    for (const Case& c : cases) {
        const fs::path archive = temp / "archives" / c.name;
        fs::create_directories(archive.parent_path());
        // The same valid archive is renamed to each name, so only the name decides whether it
        // installs.
        MakeZip(source, temp / "made.zip", {"varro"});
        fs::rename(temp / "made.zip", archive);
        const fs::path update = temp / (std::string("update-") + c.name);
        CUpdateSummary summary;
        // A name that is not an archive is not an error either: it installs nothing and reports
        // nothing.
        EXPECT_EQ(InstallArchive(archive, update, {}, summary), "") << c.name;
        EXPECT_EQ(IsArchiveName(c.name), c.archive) << c.name;
        EXPECT_EQ(fs::exists(update / "varro" / "v.mxi"), c.archive) << c.name;
        EXPECT_EQ(summary.Empty(), !c.archive) << c.name;
    }
}

TEST(ArchiveInstall, EntriesThatWouldLeaveTheFolderRefuseTheWholeArchive) {
    CTempFolder temp;
    const fs::path work = temp / "work";
    const fs::path outside = temp / "outside";
    fs::create_directories(outside);
    WriteModemFiles(work / "inner", "varro", "v", "VARRO", "24", "10A5");
    // work/x exists so that the member ../x, taken from work/inner, names a real file zip can add.
    std::ofstream(work / "x") << "escaped";
    // The link points to a path outside the work tree.
    fs::create_symlink(outside / "x", work / "inner" / "link");

    struct Case {
        const char* what;
        std::vector<std::string> members;  // relative to the folder zip runs in
        std::string from, to;              // an entry renamed afterwards, when set
    };
    const std::string absolute = (outside / "abs").string();
    // Renaming entries afterwards puts names into the archive that zip would not store from the
    // disk: a parent step inside a path, an absolute path and a backslash parent.
    const Case cases[] = {
        {"parent", {"varro/v.mxi", "../x"}, "", ""},
        {"parent inside", {"varro/v.mxi", "varro/v.ehx"}, "varro/v.ehx", "varro/../../x"},
        {"absolute", {"varro/v.mxi", "varro/v.ehx"}, "varro/v.ehx", absolute},
        {"backslash parent", {"varro/v.mxi", "varro/v.ehx"}, "varro/v.ehx", "..\\x"},
        {"symbolic link", {"varro/v.mxi", "link"}, "", ""},
    };
    for (const Case& c : cases) {
        const fs::path archive = temp / (std::string(c.what) + ".zip");
        MakeZip(work / "inner", archive, c.members);
        if (!c.from.empty())
            RenameZipEntry(archive, c.from, c.to);
        const fs::path update = temp / "home" / "update";
        CUpdateSummary summary;
        const std::string error = InstallArchive(archive, update, {}, summary);
        // The valid varro/v.mxi in the same archive must not be installed either: one bad entry
        // refuses the whole archive.
        EXPECT_NE(error.find("would be written outside the update folder"), std::string::npos)
            << c.what << ": " << error;
        EXPECT_TRUE(FilesBelow(update).empty()) << c.what;
        EXPECT_TRUE(FilesBelow(outside).empty()) << c.what;
        // home/x is where ../x would land when taken from home/update.
        EXPECT_FALSE(fs::exists(temp / "home" / "x")) << c.what;
        EXPECT_TRUE(summary.Empty()) << c.what;
        // Each case starts without home, so leftovers of one case cannot hide or fake the result
        // of another.
        fs::remove_all(temp / "home");
    }
}

TEST(ArchiveInstall, DamagedArchivesInstallNothing) {
    CTempFolder temp;
    const fs::path source = temp / "source";
    WriteModemFiles(source, "varro", "v", "VARRO", "24", "10A5");
    const fs::path archive = temp / "stored.zip";
    MakeZip(source, archive, {"varro/v.mxi", "varro/v.ehx"});
    // Change one byte of the firmware's stored data: its CRC no longer fits.
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = bytes.find("firmware of v");
    // Patching works only on stored data. If zip compressed the text, the string is not found and
    // the test stops here.
    ASSERT_NE(at, std::string::npos) << "zip compressed the firmware";
    bytes[at] = 'F';
    std::ofstream(temp / "crc.zip", std::ios::binary) << bytes;
    // Three kinds of damage: a CRC that no longer fits, an archive cut in half, and a file that is
    // no archive at all.
    std::ofstream(temp / "short.zip", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(temp / "text.zip", std::ios::binary) << "not an archive";

    for (const char* name : {"crc.zip", "short.zip", "text.zip"}) {
        const fs::path update = temp / (std::string("update-") + name);
        CUpdateSummary summary;
        const std::string error = InstallArchive(temp / name, update, {}, summary);
        EXPECT_NE(error, "") << name;
        // The error must name the archive file it came from.
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_TRUE(FilesBelow(update).empty()) << name << ": " << FilesBelow(update).front();
        EXPECT_TRUE(summary.Empty()) << name;
    }
}

// A file size limit makes the disk "full" after a few bytes for a child process.
TEST(ArchiveInstall, AFullDiskIsReportedAndInstallsNothing) {
    CTempFolder temp;
    const fs::path source = temp / "source";
    WriteModemFiles(source, "varro", "v", "VARRO", "24", "10A5");
    std::ofstream(source / "varro" / "v.ehx") << std::string(200000, 'f');
    const fs::path archive = temp / "big.zip";
    MakeZip(source, archive, {"varro"});
    const fs::path update = temp / "update";
    fs::create_directories(update / "varro");
    std::ofstream(update / "varro" / "v.mxi") << "old descriptor";

    // The limit is set in a child so the test process keeps writing freely. The child reports its
    // verdict through its exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG, whose message is "File
        // too large", instead of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 200000-byte firmware cannot fit under this 100000-byte limit.
        rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CUpdateSummary summary;
        const std::string error = InstallArchive(archive, update, {}, summary);
        const bool reported = error.find("File too large") != std::string::npos &&
                              error.find("nothing was installed") != std::string::npos;
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Only the old descriptor remains, with its old text: a failed install leaves the folder as it
    // was.
    EXPECT_EQ(FilesBelow(update), std::vector<std::string>{"varro/v.mxi"});
    std::ifstream old(update / "varro" / "v.mxi");
    std::string line;
    std::getline(old, line);
    EXPECT_EQ(line, "old descriptor");
}
