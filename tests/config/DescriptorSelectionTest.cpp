// Loading the selected descriptor and finding the descriptor of a modem or of a profile,
// with the help-pane texts, the modem label and the web update seam.
#include "config/DescriptorSelection.h"

#include <gtest/gtest.h>

#include "config/ConfigView.h"
#include "config/HelpPane.h"
#include "config/ParameterModel.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Builds descriptor text with a nine-field header followed by CR LF: suffix A, non-AT flag 1,
// programming option 0x40 and block size 2. The default body holds one category and two
// parameters, so loading it gives three model parameters.
std::string Descriptor(const std::string& name, const std::string& type,
                       const std::string& typeNumber, const std::string& version,
                       const std::string& functionSet, const std::string& body = "") {
    return "[" + name + "][" + type + "][" + typeNumber + "][A][" + version + "][1][0x40][2][" +
           functionSet + "]\r\n" +
           (body.empty() ? "[H][Networking][h][DL][0][Destination][E;0-FFFF][h]"
                           "[::][0][2][0x12][Sleep][E;0-FF][h]"
                         : body);
}

// Stores the last value each view callback received. firmwareChoice starts true so a test can see
// it switched off, and write starts false so it must be switched on. selectionCleared counts
// calls.
class CRecordingView : public CConfigView {
  public:
    void ModemLabelChanged(const std::string& text) override { label = text; }
    void FirmwareChoiceEnabled(bool on) override { firmwareChoice = on; }
    void WriteEnabled(bool on) override { write = on; }
    void TreeSelectionCleared() override { ++selectionCleared; }
    std::string label;
    bool firmwareChoice = true;
    bool write = false;
    int selectionCleared = 0;
};

class Selection : public ::testing::Test {
  protected:
    // The two v24 P-MP descriptors differ in firmware, and their type numbers "0x18" and "24" both
    // convert to 24, so a modem reporting "24" matches either one. The Mesh file shares the type
    // but not the function set. The Merrow file has the function set "No Upgrades Available".
    // broken.mxi has a byte count of 9 after two good records.
    void SetUp() override {
        home.WriteFile("update/varro/v24_10a2.mxi",
                       Descriptor("Varro 2.4 Pro", "Varro 2.4", "0x18", "10A2", "P-MP"));
        home.WriteFile("update/varro/v24_10a5.mxi",
                       Descriptor("Varro 2.4 Pro", "Varro 2.4", "24", "10A5", "P-MP"));
        home.WriteFile("update/varro/v24_mesh.mxi",
                       Descriptor("Varro 2.4 Mesh", "Varro 2.4", "24", "1A07", "Mesh"));
        home.WriteFile("update/merrow/m868.mxi", Descriptor("Merrow 868", "Merrow 868", "30",
                                                            "1003", "No Upgrades Available"));
        home.WriteFile("update/merrow/broken.mxi",
                       Descriptor("Broken", "Broken", "31", "0001", "B",
                                  "[H][Cat][h][DL][0][Dest][E;0-FF][h][::][0][9][0][Bad][N][h]"));
        model.SetView(&view);
        help.SetView(&view);
        selection.SetView(&view);
        selection.SetFolders({home.Path(), {}, {}, false});
        selection.ScanDescriptorFolders();
    }

    // Path of a file under the temporary update folder, in the form the catalogue reports it.
    fs::path Update(const std::string& name) { return home.Path() / "update" / name; }

    CTempFolder home;
    CScriptedHost host;
    // hostScope takes host, so host is declared first. Members are built in declaration order and
    // destroyed in reverse.
    CHostScope hostScope{host};
    CRecordingView view;
    CParameterModel model;
    CHelpPane help;
    // selection is built from model and help, which are declared above it and so are already
    // constructed.
    CDescriptorSelection selection{model, help};
};

// Each not-found line ends with CR LF, so failures in a row stack up in the help pane.
const char* const kNotFound10A9 =
    "Unable to find configuration file for modem (firmware version 10A9). Use 'Download new "
    "versions' button to check the web for newer versions.\r\n";

}  // namespace

// Before any choice, LoadDescriptor succeeds with nothing to load, leaving an empty model and the
// bare label. Selecting with type number "24" and firmware "10A2" picks the VARRO 2.4 type. It
// lists that type's function sets "MESH" and "P-MP" with P-MP (index 1) chosen, and lists only
// that set's versions. The label adds two blanks and the upper-cased display name.
TEST_F(Selection, DescriptorForModemIsSelectedAndLoaded) {
    EXPECT_EQ(selection.LoadDescriptor(), kLoadOk);
    EXPECT_TRUE(model.Parameters().empty());
    EXPECT_EQ(view.label, "Modem:");

    ASSERT_TRUE(selection.SelectDescriptorForModem("24", "10A2"));
    const CDescriptorCatalogue& c = selection.Catalogue();
    EXPECT_EQ(c.Modems(), (std::vector<std::string>{"BROKEN", "MERROW 868", "VARRO 2.4"}));
    EXPECT_EQ(c.SelectedModemType(), "VARRO 2.4");
    EXPECT_EQ(c.FunctionSets(), (std::vector<std::string>{"MESH", "P-MP"}));
    EXPECT_EQ(c.FunctionSetSelection(), 1);
    EXPECT_EQ(c.VersionTexts(), (std::vector<std::string>{"10A2", "10A5"}));
    EXPECT_EQ(c.SelectedPath(), Update("varro/v24_10a2.mxi"));
    EXPECT_EQ(model.Header().firmwareVersion, "10A2");
    EXPECT_EQ(model.Parameters().size(), 3u);
    EXPECT_EQ(selection.ModemLabel(), "Modem:  VARRO 2.4 PRO");
    EXPECT_EQ(view.label, "Modem:  VARRO 2.4 PRO");
    EXPECT_TRUE(view.write);
    EXPECT_TRUE(help.Text().empty());
    EXPECT_TRUE(host.Messages().empty());
}

// Each failed lookup calls the web update with the type number and version it was given. When that
// returns false, a not-found line is appended. "25" with "10A5" fails although 10A5 exists,
// because the type number differs. The failure clears the model and tree, resets the label and
// disables writing.
TEST_F(Selection, NoDescriptorForModem) {
    std::vector<std::pair<std::string, std::string>> asked;
    selection.SetWebUpdate([&](const std::string& type, const std::string& version) {
        asked.emplace_back(type, version);
        return false;
    });
    ASSERT_TRUE(selection.SelectDescriptorForModem("24", "10A2"));
    EXPECT_FALSE(selection.SelectDescriptorForModem("24", "10A9"));
    EXPECT_FALSE(selection.SelectDescriptorForModem("25", "10A5"));  // both must match
    EXPECT_EQ(help.Text(),
              kNotFound10A9 + std::string("Unable to find configuration file for modem "
                                          "(firmware version 10A5). Use 'Download new "
                                          "versions' button to check the web for newer "
                                          "versions.\r\n"));
    EXPECT_EQ(asked,
              (std::vector<std::pair<std::string, std::string>>{{"24", "10A9"}, {"25", "10A5"}}));
    // "UNKNOWN" is gone from the list since a type was chosen, so nothing is selected.
    EXPECT_TRUE(selection.Catalogue().IsUnknownSelected());
    EXPECT_FALSE(selection.Catalogue().FunctionSetsEnabled());
    EXPECT_TRUE(model.Parameters().empty());
    EXPECT_TRUE(model.Tree().Items().empty());
    EXPECT_EQ(view.label, "Modem:");
    EXPECT_FALSE(view.write);
}

// When the web update returns true, the folders are scanned again, so the file written under
// update/fetched is found and loaded in the same call. That folder did not exist at the scan in
// SetUp.
TEST_F(Selection, WebUpdateIsAskedOnceAndItsFetchIsScanned) {
    int calls = 0;
    selection.SetWebUpdate([&](const std::string&, const std::string& version) {
        ++calls;
        home.WriteFile("update/fetched/v24_" + version + ".mxi",
                       Descriptor("Fetched", "Varro 2.4", "24", version, "P-MP"));
        return true;
    });
    ASSERT_TRUE(selection.SelectDescriptorForModem("24", "10B0"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(selection.Catalogue().SelectedPath(), Update("fetched/v24_10B0.mxi"));
    EXPECT_EQ(model.Header().displayName, "FETCHED");

    // A fetch that reports success but brings nothing useful is not repeated.
    selection.SetWebUpdate([&](const std::string&, const std::string&) {
        ++calls;
        return true;
    });
    EXPECT_FALSE(selection.SelectDescriptorForModem("24", "10A9"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(help.Text(), kNotFound10A9);
}

// The name is matched against the scanned file names without regard to case. Choosing the file
// also moves the function-set selection to that file's set. A name that matches nothing, the empty
// string included, fails with a fixed text and empties the model. help.Clear before each try keeps
// the texts apart.
TEST_F(Selection, DescriptorByFileName) {
    ASSERT_TRUE(selection.SelectDescriptorByFileName("V24_MESH.MXI"));
    EXPECT_EQ(selection.Catalogue().SelectedPath(), Update("varro/v24_mesh.mxi"));
    EXPECT_EQ(
        selection.Catalogue()
            .FunctionSets()[static_cast<std::size_t>(selection.Catalogue().FunctionSetSelection())],
        "MESH");
    EXPECT_EQ(model.Header().firmwareVersion, "1A07");
    EXPECT_TRUE(help.Text().empty());

    const std::string notFound =
        "Unable to find configuration file for modem.Please check website or call technical "
        "support for updates.";
    for (const char* fragment : {"v99.mxi", ""}) {
        help.Clear();
        EXPECT_FALSE(selection.SelectDescriptorByFileName(fragment)) << fragment;
        EXPECT_EQ(help.Text(), notFound) << fragment;
        EXPECT_TRUE(model.Parameters().empty());
    }
    // After an earlier verdict the text starts a line of its own.
    help.Set("Read parameters..Failed.");
    EXPECT_FALSE(selection.SelectDescriptorByFileName("v99.mxi"));
    EXPECT_EQ(help.Text(), "Read parameters..Failed.\r\n" + notFound);
}

// p[1] is DL because p[0] is the Networking category. Choosing version 1, 10A5, reloads with the
// AT values carried over: DL keeps "1234", turns olive and shows the value in brackets in its
// label. The "::" record at p[2] comes back empty in the system colour.
TEST_F(Selection, ReloadCarriesAtValuesOver) {
    ASSERT_TRUE(selection.SelectDescriptorForModem("24", "10A2"));
    std::vector<ModemParameter>& p = model.Parameters();
    ASSERT_EQ(p[1].command, "DL");
    p[1].currentValue = "1234";
    p[2].currentValue = "55";  // non-AT values are read again, not carried
    ASSERT_TRUE(selection.ChooseVersion(1));
    ASSERT_EQ(model.Header().firmwareVersion, "10A5");
    EXPECT_EQ(model.Parameters()[1].currentValue, "1234");
    EXPECT_EQ(model.Tree().ColourOf(model.Parameters()[1].treeItem), kColourOlive);
    EXPECT_EQ(model.Tree().Item(model.Parameters()[1].treeItem)->label, "(1234) DL - Destination");
    EXPECT_EQ(model.Parameters()[2].currentValue, "");
    EXPECT_EQ(model.Tree().ColourOf(model.Parameters()[2].treeItem), kSystemTextColour);
}

TEST_F(Selection, NoUpgradesTurnsTheFirmwareChoiceOff) {
    selection.SetAlwaysUpdateFirmware(true);
    ASSERT_TRUE(selection.ChooseModemType("MERROW 868"));
    EXPECT_TRUE(model.Header().NoUpgrades());
    EXPECT_FALSE(view.firmwareChoice);
    EXPECT_FALSE(selection.FunctionSetListEnabled());
    EXPECT_FALSE(selection.AlwaysUpdateFirmwareEnabled());
    EXPECT_FALSE(selection.AlwaysUpdateFirmware());
    selection.SetAlwaysUpdateFirmware(true);
    EXPECT_FALSE(selection.AlwaysUpdateFirmware());

    ASSERT_TRUE(selection.ChooseModemType("VARRO 2.4"));
    EXPECT_TRUE(view.firmwareChoice);
    EXPECT_TRUE(selection.FunctionSetListEnabled());
    selection.SetAlwaysUpdateFirmware(true);
    EXPECT_TRUE(selection.AlwaysUpdateFirmware());
    EXPECT_EQ(selection.Catalogue().Modems(),
              (std::vector<std::string>{"BROKEN", "MERROW 868", "VARRO 2.4"}));
}

// A load error shows one message box captioned "Error" with the text for its code. The records
// read before the bad one, the category and DL, still stay in the model and tree, and the label is
// not set. Choosing a version whose file has been removed still returns true. The load then
// reports kLoadCannotOpen, adds a second message with the path and leaves the model empty.
TEST_F(Selection, LoadErrorIsShownAndTheRecordsReadStay) {
    ASSERT_TRUE(selection.ChooseModemType("BROKEN"));
    EXPECT_EQ(selection.LastLoadResult(), kLoadByteCountOutOfRange);
    const std::vector<SRecordedMessage> messages = host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Number of bytes exceeds ranges of 1-4.\r\nCheck ini file");
    EXPECT_EQ(messages[0].caption, "Error");
    EXPECT_EQ(model.Parameters().size(), 2u);
    EXPECT_EQ(model.Tree().Items().size(), 2u);
    EXPECT_EQ(view.label, "Modem:");

    // The file vanished after the scan: an error, not a silently empty descriptor.
    ASSERT_TRUE(selection.ChooseModemType("VARRO 2.4"));
    ASSERT_TRUE(selection.ChooseFunctionSet("P-MP"));
    fs::remove(Update("varro/v24_10a2.mxi"));
    ASSERT_TRUE(selection.ChooseVersion(0));
    EXPECT_EQ(selection.LastLoadResult(), kLoadCannotOpen);
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_EQ(host.Messages()[1].text,
              "Unable to open configuration file " + Update("varro/v24_10a2.mxi").string());
    EXPECT_TRUE(model.Parameters().empty());
}

// ModemName returns the upper-cased display name of the descriptor that matches both type number
// and firmware, and an empty string when none does; 1A07 belongs to the Mesh file.
TEST_F(Selection, ModemNameForTestQuery) {
    EXPECT_EQ(selection.ModemName("24", "10A5"), "VARRO 2.4 PRO");
    EXPECT_EQ(selection.ModemName("24", "1A07"), "VARRO 2.4 MESH");
    EXPECT_EQ(selection.ModemName("24", "0000"), "");
}
