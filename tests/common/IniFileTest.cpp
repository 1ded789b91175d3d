// Section/key files: tolerant reading, whole-file rewriting that never leaves half a file.
#include "common/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/AtomicFile.h"
#include "support/TempFolder.h"

TEST(IniFile, ReadsKeysWhateverTheDamage) {
    CIniFile ini;
    std::string text =
        "Baud=1\r\n"   // before any section: belongs to none
        "[RADIO1\r\n"  // unclosed header: ignored with its lines
        "garbage line without equals\n"
        "[radio1]\r\n"
        "baud = 19200\r\n"
        "FlowCnt= Xon / Xoff\r\n"
        "\x01\xff\xfe=\x80\x81\r\n"
        "=no key\r\n"
        "; comment=1\r\n"
        "Baud=38400\r\n";  // a later line for the same key wins
    text += std::string("Parity=EVEN\0tail", 16);
    ini.Parse(text);
    EXPECT_EQ(ini.Get("RADIO1", "Baud"), "38400");
    EXPECT_EQ(ini.Get("Radio1", "FLOWCNT"), " Xon / Xoff");
    EXPECT_EQ(ini.Get("RADIO1", "Parity").value_or("").substr(0, 4), "EVEN");
    EXPECT_FALSE(ini.Get("RADIO1", "comment"));
    EXPECT_EQ(ini.Get("OTHER", "Baud", "fallback"), "fallback");
}

TEST(IniFile, SaveThenLoadRoundTrips) {
    CTempFolder folder;
    CIniFile ini;
    ini.SetSection("RADIO1",
                   {{"CurrentPort", "USB Serial Port (/dev/ttyUSB0)"}, {"FlowCnt", " Xon / Xoff"}});
    ini.SetSection("OTHER", {{"A", "1"}});
    ini.SetSection("radio1", {{"CurrentPort", "x"}});  // replaces, keeps the order
    ASSERT_FALSE(ini.Save(folder / "a.ini"));
    EXPECT_EQ(folder.ReadFile("a.ini"), "[RADIO1]\r\nCurrentPort=x\r\n[OTHER]\r\nA=1\r\n");
    CIniFile back;
    ASSERT_TRUE(back.Load(folder / "a.ini"));
    EXPECT_EQ(back.ToText(), ini.ToText());
    EXPECT_FALSE(back.Load(folder / "missing.ini"));
}

TEST(AtomicFile, ReplacesWholeAndKeepsPermissions) {
    CTempFolder folder;
    folder.WriteFile("f.txt", "old contents that are longer");
    ASSERT_EQ(::chmod((folder / "f.txt").c_str(), 0640), 0);
    ASSERT_FALSE(WriteFileAtomically(folder / "f.txt", "new"));
    EXPECT_EQ(folder.ReadFile("f.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::stat((folder / "f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile) {
    CTempFolder folder;
    folder.WriteFile("f.txt", "old");
    // A folder in the way of the rename: the temporary file is written, the rename fails.
    std::filesystem::create_directory(folder / "d");
    folder.WriteFile("d/inner", "x");
    EXPECT_TRUE(WriteFileAtomically(folder / "d", "new"));
    EXPECT_EQ(folder.ReadFile("d/inner"), "x");
    EXPECT_TRUE(WriteFileAtomically(folder / "missing" / "f.txt", "new"));
    EXPECT_EQ(folder.ReadFile("f.txt"), "old");
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 2);
}
