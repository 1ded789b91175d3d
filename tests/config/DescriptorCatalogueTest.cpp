// The descriptor folder scan and the Modem, Function Set and Version lists.
#include "config/DescriptorCatalogue.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Builds a minimal descriptor: a bracketed header of nine fields, starting with the name and
// carrying type, type number, version and function set, then one help record, all ending in CRLF.
std::string Descriptor(const std::string& type, const std::string& typeNumber,
                       const std::string& version, const std::string& functionSet,
                       const std::string& name = "Demo") {
    // The name defaults to Demo, which ModemName later returns upper-cased as DEMO.
    return "[" + name + "][" + type + "][" + typeNumber + "][A][" + version + "][0][0][0][" +
           functionSet + "]\r\n[H][Cat][help][DL][0][Destination][E;0-FF][help]\r\n";
}

// A home folder with an update folder spelled "Update" and work folders beside it.
class CatalogueTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // Type numbers mix hex and decimal: 0x18 here and 24 in the other files both mean 24, so
        // ModemName("24", "10A5") finds this file.
        home.WriteFile("Update/varro/v24_10a5.mxi",
                       Descriptor("Varro 2.4", "0x18", "10A5", "P-MP"));
        home.WriteFile("Update/varro/v24_10a2.mxi", Descriptor("Varro 2.4", "24", "10A2", "P-MP"));
        home.WriteFile("Update/varro/v24_mesh.mxi", Descriptor("Varro 2.4", "24", "1A07", "Mesh"));
        // This file has a valid header but the wrong extension, so the scan skips it.
        home.WriteFile("Update/varro/readme.txt", Descriptor("Varro 2.4", "24", "9999", "Text"));
        // This file is one level below a type sub-folder, so only the recursive search reaches it.
        home.WriteFile("Update/varro/deeper/v24_deep.mxi",
                       Descriptor("Varro 2.4", "24", "DEEP", "P-MP"));
        // The capital .MXI extension still matches, and the lower-case type name is listed
        // upper-cased.
        home.WriteFile("Update/tollan/TZB.MXI", Descriptor("tollan zb", "T", "8048", "Coord"));
        home.WriteFile("Update/tollan/jig.mxi", Descriptor("JIG-U", "J", "0105", "None"));
        // 0x0B is 11, and 10 and 0x0A are both 10: these are the board types the scan leaves out.
        home.WriteFile("Update/tollan/board.mxi", Descriptor("Board", "0x0B", "0001", "None"));
        home.WriteFile("Update/tollan/ten.mxi", Descriptor("Board", "10", "0001", "None"));
        home.WriteFile("Update/tollan/hexten.mxi", Descriptor("Board", "0x0A", "0001", "None"));
        // The header stops after five fields, which makes it a damaged header.
        home.WriteFile("Update/tollan/broken.mxi", "[Broken][Broken][12][A][01]");
        home.WriteFile("Update/tollan/notype.mxi", Descriptor("No Type", "", "01", "F"));
        home.WriteFile("Update/Ossel/ossel.mxi", Descriptor("Ossel", "12", "0312", "M"));
        home.WriteFile("Update/.cache/cached.mxi", Descriptor("Cached", "12", "1", "M"));
        home.WriteFile("Update/top.mxi", Descriptor("Top", "12", "1", "M"));
        home.WriteFile("work1/w1.mxi", Descriptor("Work", "40", "0001", "W"));
        home.WriteFile("work1/sub/w1sub.mxi", Descriptor("Work Sub", "41", "0001", "W"));
        home.WriteFile("work2/w2.mxi", Descriptor("Work", "40", "0002", "W"));
        // A folder starting with a dot is left out even by the recursive walk, as the expected
        // list there shows.
        home.WriteFile(".hidden/h.mxi", Descriptor("Hidden", "42", "0001", "H"));
    }

    // Takes the folders by value and fills in home, so each test sets only the work and recursive
    // options it needs.
    CDescriptorCatalogue Scan(SDescriptorFolders folders) {
        folders.home = home.Path();
        CDescriptorCatalogue catalogue;
        catalogue.SetFolders(folders);
        catalogue.Scan();
        return catalogue;
    }

    std::vector<std::string> Names(const std::vector<fs::path>& paths) {
        std::vector<std::string> names;
        for (const fs::path& p : paths)
            names.push_back(p.filename().string());
        return names;
    }

    CTempFolder home;
};

}  // namespace

TEST_F(CatalogueTree, UpdateFolderScan) {
    CDescriptorCatalogue c = Scan({});
    const std::vector<std::string> modems = {"TOLLAN ZB", "UNKNOWN", "VARRO 2.4"};
    EXPECT_EQ(c.Modems(), modems);
    // After a scan the selection starts on UNKNOWN, so function sets and versions stay disabled
    // and there is no selected path.
    EXPECT_EQ(c.SelectedModemType(), "UNKNOWN");
    EXPECT_TRUE(c.IsUnknownSelected());
    EXPECT_FALSE(c.FunctionSetsEnabled());
    EXPECT_TRUE(c.FunctionSets().empty());
    EXPECT_FALSE(c.VersionsEnabled());
    EXPECT_TRUE(c.Versions().empty());
    EXPECT_FALSE(c.SelectedPath());

    // Only *.mxi files directly in the sub-folders; types 10 and 11, damaged headers,
    // "ossel" and "." folders and files directly in the update folder are left out.
    const std::vector<std::string> varro = {"v24_10a2.mxi", "v24_10a5.mxi", "v24_mesh.mxi"};
    EXPECT_EQ(Names(c.PathsByModemType().at("VARRO 2.4")), varro);
    EXPECT_EQ(Names(c.PathsByModemType().at("TOLLAN ZB")), std::vector<std::string>{"TZB.MXI"});
    // UNKNOWN is in the modem list but has no paths, so only two types appear here.
    EXPECT_EQ(c.PathsByModemType().size(), 2u);
    EXPECT_EQ(c.PathsByModemType().at("TOLLAN ZB")[0], home.Path() / "Update/tollan/TZB.MXI");
    // The existing folder is returned with its own spelling; MissingUpdateFolder shows the
    // lower-case name used when none exists.
    EXPECT_EQ(FindUpdateFolder(home.Path()), home.Path() / "Update");
}

TEST_F(CatalogueTree, FunctionSetsThenVersionsOfTheSelectedType) {
    CDescriptorCatalogue c = Scan({});
    ASSERT_TRUE(c.SelectModemType("VARRO 2.4"));
    c.FillFunctionSets();
    EXPECT_TRUE(c.FunctionSetsEnabled());
    // Function sets are listed upper-cased and sorted.
    EXPECT_EQ(c.FunctionSets(), (std::vector<std::string>{"MESH", "P-MP"}));
    EXPECT_EQ(c.FunctionSetSelection(), 0);
    // Filling the function sets selects the first one, MESH, and already fills its single version.
    EXPECT_EQ(c.VersionTexts(), std::vector<std::string>{"1A07"});
    EXPECT_EQ(c.PathsByFunctionSet().at("P-MP").size(), 2u);

    ASSERT_TRUE(c.SelectFunctionSet("P-MP"));
    c.FillVersions();
    EXPECT_TRUE(c.VersionsEnabled());
    EXPECT_EQ(c.VersionTexts(), (std::vector<std::string>{"10A2", "10A5"}));  // path order
    EXPECT_EQ(c.VersionSelection(), 1);                                       // the last one
    EXPECT_EQ(c.SelectedPath(), home.Path() / "Update/varro/v24_10a5.mxi");
    ASSERT_TRUE(c.SelectVersion(0));
    EXPECT_EQ(c.SelectedPath(), home.Path() / "Update/varro/v24_10a2.mxi");
    // Index 2 is past the two versions, so the call fails.
    EXPECT_FALSE(c.SelectVersion(2));
    EXPECT_FALSE(c.SelectFunctionSet("NONE"));
    EXPECT_FALSE(c.SelectModemType("NONE"));

    // Choosing a type takes "UNKNOWN" off the list until the next scan.
    c.RemoveUnknown();
    EXPECT_EQ(c.Modems(), (std::vector<std::string>{"TOLLAN ZB", "VARRO 2.4"}));
    EXPECT_EQ(c.SelectedModemType(), "VARRO 2.4");
    c.SelectUnknown();
    // SelectUnknown leaves no list index selected (-1), since UNKNOWN is no longer in the list.
    EXPECT_EQ(c.ModemSelection(), -1);
    EXPECT_TRUE(c.IsUnknownSelected());
    c.FillFunctionSets();
    EXPECT_FALSE(c.FunctionSetsEnabled());
    EXPECT_FALSE(c.SelectedPath());
    // A new scan puts UNKNOWN back and selects it again.
    c.Scan();
    EXPECT_EQ(c.SelectedModemType(), "UNKNOWN");
}

TEST_F(CatalogueTree, WorkFoldersReplaceTheUpdateFolder) {
    struct Case {
        const char* first;
        const char* second;
        std::vector<std::string> files;
    };
    // With one work folder set, only its files count. With both, the first folder's files come
    // before the second's, and sub-folders such as work1/sub are not entered.
    const Case cases[] = {
        {"work1", "", {"w1.mxi"}},
        {"", "work2", {"w2.mxi"}},
        {"work2", "work1", {"w2.mxi", "w1.mxi"}},
    };
    for (const Case& w : cases) {
        SDescriptorFolders folders;
        // An empty name leaves that folder unset.
        if (*w.first)
            folders.firstWork = home / w.first;
        if (*w.second)
            folders.secondWork = home / w.second;
        CDescriptorCatalogue c = Scan(folders);
        EXPECT_EQ(c.Modems(), (std::vector<std::string>{"UNKNOWN", "WORK"})) << w.first;
        EXPECT_EQ(Names(c.PathsByModemType().at("WORK")), w.files) << w.first;
    }
}

TEST_F(CatalogueTree, RecursiveSearchWalksTheHomeFolder) {
    SDescriptorFolders folders;
    folders.recursive = true;
    folders.firstWork = home / "work2";  // not used with the recursive search
    CDescriptorCatalogue c = Scan(folders);
    // The walk also finds the files in the Ossel folder and directly in Update that the plain scan
    // leaves out, but not those in .cache or .hidden.
    EXPECT_EQ(c.Modems(), (std::vector<std::string>{"OSSEL", "TOLLAN ZB", "TOP", "UNKNOWN",
                                                    "VARRO 2.4", "WORK", "WORK SUB"}));
    // The deeper folder's file follows those of the folder above it, so v24_deep.mxi comes last.
    EXPECT_EQ(
        Names(c.PathsByModemType().at("VARRO 2.4")),
        (std::vector<std::string>{"v24_10a2.mxi", "v24_10a5.mxi", "v24_mesh.mxi", "v24_deep.mxi"}));
    // work1 comes before work2 even though firstWork names work2, which shows the walk ignores the
    // work folders.
    EXPECT_EQ(Names(c.PathsByModemType().at("WORK")),
              (std::vector<std::string>{"w1.mxi", "w2.mxi"}));

    // Without work folders the update folder is scanned first; its files are listed once.
    folders.firstWork.clear();
    // The update folder is now scanned first and also met inside the home walk, yet its files
    // appear only once.
    c = Scan(folders);
    EXPECT_EQ(
        Names(c.PathsByModemType().at("VARRO 2.4")),
        (std::vector<std::string>{"v24_10a2.mxi", "v24_10a5.mxi", "v24_mesh.mxi", "v24_deep.mxi"}));
}

TEST_F(CatalogueTree, ModemNameForTypeNumberAndVersion) {
    CDescriptorCatalogue c = Scan({});
    // This file has the same type number and version as v24_10a5.mxi but a different name; the
    // lookup below still gives DEMO, the name from v24_10a5.mxi.
    home.WriteFile("Update/varro/v24_10a5b.mxi",
                   Descriptor("Varro 2.4", "24", "10A5", "P-MP", "Second Match"));
    c.Scan();
    EXPECT_EQ(c.ModemName("24", "10A5"), "DEMO");
    EXPECT_EQ(c.ModemName("20", "8048"), "DEMO");
    // The version text must match exactly, including letter case.
    EXPECT_EQ(c.ModemName("24", "10a5"), "");  // compared exactly
    EXPECT_EQ(c.ModemName("10", "0105"), "");  // boards are not in the catalogue
    EXPECT_EQ(c.ModemName("24", "FFFF"), "");
    SDescriptorFolders folders;
    folders.home = home.Path();
    // LookUpModemName takes the folders directly, without a catalogue object.
    EXPECT_EQ(LookUpModemName(folders, "24", "1A07"), "DEMO");
}

TEST(DescriptorCatalogue, MissingUpdateFolder) {
    CTempFolder home;
    EXPECT_EQ(FindUpdateFolder(home.Path()), home.Path() / "update");
    CDescriptorCatalogue c;
    // The remaining folders are empty and recursive search is off.
    c.SetFolders({home.Path(), {}, {}, false});
    c.Scan();
    // With no update folder, the list holds only UNKNOWN and no paths are found.
    EXPECT_EQ(c.Modems(), std::vector<std::string>{"UNKNOWN"});
    EXPECT_TRUE(c.AllPaths().empty());
}
