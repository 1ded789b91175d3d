// The folder-tree copy of the start-up run, "File..." and the archive restore: what is copied,
// what is installed where, what is kept, and the messages.
#include <gtest/gtest.h>

#include <fstream>

#include "support/ScriptedHost.h"
#include "support/TempFolder.h"
#include "update/DownloadMXIFile.h"
#include "update/UpdateFiles.h"

namespace fs = std::filesystem;

namespace {

// home is only a path below temp; nothing here creates it.
struct SFolders {
    CTempFolder temp;
    fs::path home = temp / "home";
    CScriptedHost host;
    CHostScope scope{host};

    // An archive of one modem, its entries below the group folder.
    void Archive(const fs::path& archive, const std::string& group, const std::string& name,
                 const std::string& display, const std::string& type, const std::string& version) {
        // A separate work folder for each modem keeps archives from picking up each other's files.
        const fs::path work = temp / ("work-" + name);
        WriteModemFiles(work, group, name, display, type, version);
        fs::create_directories(archive.parent_path());
        MakeZip(work, archive, {group});
    }
};

}  // namespace

TEST(FolderTree, UpdateFoldersInstallArchiveFoldersAreKept) {
    SFolders f;
    const fs::path source = f.temp / "cd";
    // "UPDATE" and "archive" in other cases name the same folders.
    f.Archive(source / "UPDATE" / "varro" / "varro24_10a5.zip", "varro", "varro24_10a5",
              "VARRO 2.4 PRO", "24", "10A5");
    f.Archive(source / "Archive" / "merrow" / "merrow868_1003.zip", "merrow", "merrow868_1003",
              "MERROW 868", "40", "1003");
    std::ofstream(source / "readme.txt") << "copied, not an archive";
    // Only an "Update" folder in this case exists, and the results show the install goes into it
    // rather than a new lower-case one.
    fs::create_directories(f.home / "Update");

    CDownloadMXIFile logic(f.home, {});
    logic.CopyAndInstallTree(source, f.home, f.home, true);

    // The update archive is unpacked into the existing folder, while the archive-folder zip is
    // copied whole into a lower-case "archive".
    EXPECT_EQ(FilesBelow(f.home), (std::vector<std::string>{"Update/varro/varro24_10a5.ehx",
                                                            "Update/varro/varro24_10a5.mxi",
                                                            "archive/merrow/merrow868_1003.zip"}));
    // Only the unpacked modem appears in the summary; the copied archive adds no line.
    EXPECT_EQ(logic.Summary().Text(), std::string(kSummaryHeading) + "VARRO 2.4 PRO\t\t10A5\r\n");
    EXPECT_TRUE(logic.Installed());
    EXPECT_TRUE(f.host.Messages().empty());
    // The source is left as it was.
    EXPECT_EQ(FilesBelow(source),
              (std::vector<std::string>{"Archive/merrow/merrow868_1003.zip",
                                        "UPDATE/varro/varro24_10a5.zip", "readme.txt"}));
}

TEST(FolderTree, AnEmptySourceSaysNoFileFoundUnlessAutomatic) {
    // Each round builds fresh folders and a fresh host, so messages from the first round do not
    // count in the second.
    for (const bool automatic : {false, true}) {
        SFolders f;
        fs::create_directories(f.temp / "empty");
        CDownloadMXIFile logic(f.home, {});
        logic.SetAutomatic(automatic);
        logic.CopyAndInstallTree(f.temp / "empty", f.home, f.home, true);
        const std::vector<SRecordedMessage> messages = f.host.Messages();
        if (automatic) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, "No file found");
        // The message text is the source folder joined with "*.*".
        EXPECT_EQ(messages[0].text, (f.temp / "empty" / "*.*").string());
    }
}

TEST(FolderTree, ATreeCopiedIntoItselfIsNotDestroyed) {
    SFolders f;
    // The source is the home folder itself: the archive is installed from where it lies.
    f.Archive(f.home / "update" / "varro" / "varro24_10a5.zip", "varro", "varro24_10a5",
              "VARRO 2.4 PRO", "24", "10A5");
    CDownloadMXIFile logic(f.home, {});
    // Source and destination are the same folder.
    logic.CopyAndInstallTree(f.home, f.home, f.home, true);
    // The zip is still there, and its descriptor is unpacked beside it.
    EXPECT_TRUE(fs::exists(f.home / "update" / "varro" / "varro24_10a5.zip"));
    EXPECT_TRUE(fs::exists(f.home / "update" / "varro" / "varro24_10a5.mxi"));
}

TEST(FolderTree, ArchiveRestoreInstallsOnlyTheModemAskedFor) {
    SFolders f;
    // One archive holds two modems; another holds a third.
    const fs::path work = f.temp / "work";
    WriteModemFiles(work, "varro", "varro24_10a2", "VARRO 2.4", "24", "10A2");
    WriteModemFiles(work, "varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5");
    fs::create_directories(f.home / "archive");
    // Four explicit members put two modems of type 24 into one archive.
    MakeZip(work, f.home / "archive" / "varro.zip",
            {"varro/varro24_10a2.mxi", "varro/varro24_10a2.ehx", "varro/varro24_10a5.mxi",
             "varro/varro24_10a5.ehx"});
    // The third modem's archive sits in a subfolder of the archive folder.
    f.Archive(f.home / "archive" / "old" / "tollan.zip", "tollan", "tollan_zb_8048", "TOLLAN", "33",
              "8048");

    CDownloadMXIFile logic(f.home, {});
    // Both modems in varro.zip are type 24, so only the version 10A5 separates the one installed.
    EXPECT_TRUE(logic.ArchiveRestore("24", "10A5"));
    EXPECT_EQ(FilesBelow(f.home / "update"),
              (std::vector<std::string>{"varro/varro24_10a5.ehx", "varro/varro24_10a5.mxi"}));
    const std::vector<SRecordedMessage> messages = f.host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Update Summary");
    EXPECT_EQ(messages[0].text, std::string(kSummaryHeading) + "VARRO 2.4 PRO\t\t10A5\r\n");
    // The archives stay for the next restore.
    EXPECT_TRUE(fs::exists(f.home / "archive" / "varro.zip"));

    // Nothing matches type 99. It returns false and the host still holds just the one earlier
    // message.
    CDownloadMXIFile none(f.home, {});
    EXPECT_FALSE(none.ArchiveRestore("99", "0001"));
    EXPECT_EQ(f.host.Messages().size(), 1u);
}

TEST(FolderTree, FileInstallsTheChosenArchive) {
    SFolders f;
    const fs::path chosen = f.temp / "downloads" / "varro.zip";
    f.Archive(chosen, "varro", "varro24_10a5", "VARRO 2.4 PRO", "24", "10A5");
    CDownloadMXIFile logic(f.home, {});
    logic.InstallFromFile(chosen);
    EXPECT_EQ(logic.Status(), kCopyComplete);
    // The chosen archive is unpacked under update, keeping its group folder.
    EXPECT_TRUE(fs::exists(f.home / "update" / "varro" / "varro24_10a5.mxi"));
    ASSERT_EQ(f.host.Messages().size(), 1u);
    EXPECT_EQ(f.host.Messages()[0].caption, "Update Summary");
    EXPECT_TRUE(logic.Updated());
}
