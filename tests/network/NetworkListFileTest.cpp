// Network list files: saving over a longer list, nodes without an address, damaged files;
// the settings dialog's values and the profile folder scan.
#include <gtest/gtest.h>

#include "modem/Radio.h"
#include "network/NetworkListFile.h"
#include "network/NetworkView.h"
#include "support/TempFolder.h"

namespace {

// The network address is 0x1000 plus low, so Node(1) gets MY=1001 and Node(2) gets MY=1002, as the
// expected text below shows.
MeshNode Node(std::uint32_t low, const std::string& name, std::uint8_t type = kRouter) {
    MeshNode node;
    node.serialHigh = 0x13A200;
    node.serialLow = low;
    node.addressText = AddressTextOf(node.serialHigh, node.serialLow);
    node.networkAddress = static_cast<std::uint16_t>(0x1000 + low);
    node.nodeIdentifier = name;
    node.deviceType = type;
    node.parentAddress = kNoParent;
    node.profileId = 0xC105;
    node.manufacturerId = 0x101E;
    return node;
}

// Each node gets one [n] section, in order, with keys in a fixed order and CRLF endings. A blank
// line follows each section. Values are unpadded hex (SL=1), and kNoParent is written as MP=FFFE.
TEST(NetworkListFile, SectionsKeysAndOrder) {
    MeshNode end = Node(2, "PUMP", kEndDevice);
    end.parentAddress = 0x1001;
    const std::string text = UpdateNetworkListText("", {Node(1, "MAST"), end});
    EXPECT_EQ(text,
              "[0]\r\nMY=1001\r\nSH=13A200\r\nSL=1\r\nNI=MAST\r\nMP=FFFE\r\ndevicetype=1\r\n"
              "status=0\r\nprofile=C105\r\nmanufacturer=101E\r\n\r\n"
              "[1]\r\nMY=1002\r\nSH=13A200\r\nSL=2\r\nNI=PUMP\r\nMP=1001\r\ndevicetype=2\r\n"
              "status=0\r\nprofile=C105\r\nmanufacturer=101E\r\n\r\n");
    const std::vector<MeshNode> back = ParseNetworkList(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].addressText, "13A2002");
    EXPECT_EQ(back[1].parentAddress, 0x1001);
    EXPECT_EQ(back[1].deviceType, kEndDevice);
    // The wire field is the byte-swapped address: 0x1002 reads back as 0x0210.
    EXPECT_EQ(back[1].networkAddressWire, 0x0210);
}

// Saving three nodes over five replaces sections 0 to 2 and leaves sections 3 and 4. Loading
// therefore gives X, Y, Z and then D, E.
TEST(NetworkListFile, ThreeSavedOverFiveLeaveFiveToLoad) {
    CTempFolder folder;
    const auto path = folder / "plant.netlst";
    ASSERT_FALSE(SaveNetworkList(
        path, {Node(1, "A"), Node(2, "B"), Node(3, "C"), Node(4, "D"), Node(5, "E")}));
    ASSERT_FALSE(SaveNetworkList(path, {Node(7, "X"), Node(8, "Y"), Node(9, "Z")}));
    std::vector<std::string> names;
    for (const MeshNode& node : LoadNetworkList(path))
        names.push_back(node.nodeIdentifier);
    EXPECT_EQ(names, (std::vector<std::string>{"X", "Y", "Z", "D", "E"}));
    // Saved whole: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(NetworkListFile, NodeWithoutAddressIsFoundByItsIdentifier) {
    MeshNode typed;
    // With empty address text, the section for this node is written with no SH= line.
    typed.addressText = "";
    typed.nodeIdentifier = "Tank 3";
    typed.networkAddress = 0xFFFF;
    const std::string text = UpdateNetworkListText("", {typed, Node(1, "MAST")});
    // The section "[1]\r\n" is 5 characters and "MY=1002\r\n" is 9, so the first SH= sits 14
    // characters after "[1]". That first SH= is therefore in the second section.
    EXPECT_EQ(text.find("SH="), text.find("[1]") + 14);  // only the second node has one
    const std::vector<MeshNode> back = ParseNetworkList(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].nodeIdentifier, "Tank 3");
    // With no SL key read back, serialLow keeps its zero default.
    EXPECT_EQ(back[0].serialLow, 0u);
}

TEST(NetworkListFile, DamagedFilesLoadWhatTheyCan) {
    struct SCase {
        const char* name;
        std::string text;
        std::vector<std::string> identifiers;
    };
    // Expected results for each case: in the first case, section [1] with bare LF line ends still
    // yields B. Keys before any section header yield no node. A section cut short without NI still
    // yields a node with an empty identifier. Key names match in any case.
    const SCase cases[] = {
        {"garbage between",
         "[0]\r\nNI=A\r\n\x01\x02garbage\r\nMY=zz\r\n[1]\nNI=B\n[2]\r\nMY=5\r\n[3]\r\nNI=D\r\n",
         {"A", "B"}},
        {"no sections", "NI=A\r\nSH=1\r\n", {}},
        {"cut short", "[0]\r\nSH=13A200\r\nSL=40", {""}},
        {"binary", std::string("\0\xFF[0\r\n]=\r\n", 10), {}},
        {"keys any case", "[0]\r\nni=A\r\nsh=1\r\nDEVICETYPE=2\r\n", {"A"}},
    };
    for (const SCase& c : cases) {
        std::vector<std::string> names;
        for (const MeshNode& node : ParseNetworkList(c.text))
            names.push_back(node.nodeIdentifier);
        EXPECT_EQ(names, c.identifiers) << c.name;
    }
    // A file that cannot be opened loads as an empty list.
    EXPECT_TRUE(LoadNetworkList("/nonexistent/list.netlst").empty());
}

TEST(NetworkListFile, IdentifierCannotBreakTheFile) {
    // Each CR and each LF in the identifier becomes a space when saved, so "[5]" cannot start a
    // section of its own and one node reads back.
    const std::string text = UpdateNetworkListText("", {Node(1, "two\r\n[5]\r\nlines")});
    const std::vector<MeshNode> back = ParseNetworkList(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].nodeIdentifier, "two  [5]  lines");
}

TEST(NetworkSettings, DialogValues) {
    CTempFolder home;
    CRadio radio;
    CNetworkView view(radio, home.Path());
    SNetworkSettings settings = view.Settings();
    // The dialog holds its values as text, and the default timeout reads "6".
    EXPECT_EQ(settings.timeoutSeconds, "6");
    EXPECT_FALSE(settings.encryption);

    // A timeout of "0" sets the response timeout to zero. The PAN id goes to the first settings
    // command.
    settings.timeoutSeconds = "0";
    settings.panId = "2B3C";
    view.ApplySettings(settings);
    EXPECT_EQ(view.ResponseTimeout(), 0u);
    EXPECT_EQ(view.SettingsCommands()[0].value, "2B3C");
    settings = view.Settings();
    // Empty strings keep the previous values: the timeout stays 0 and the PAN id stays 2B3C.
    settings.timeoutSeconds = "";
    settings.panId = "";
    view.ApplySettings(settings);
    EXPECT_EQ(view.ResponseTimeout(), 0u);
    EXPECT_EQ(view.SettingsCommands()[0].value, "2B3C");

    // Unchecking encryption that was never on leaves EE as it was; after it was on, "0".
    EXPECT_EQ(view.SettingsCommands()[2].value, "");
    settings.encryption = true;
    settings.encryptionKey = "00112233";
    view.ApplySettings(settings);
    EXPECT_EQ(view.SettingsCommands()[2].value, "1");
    EXPECT_EQ(view.SettingsCommands()[3].value, "00112233");
    settings.encryption = false;
    view.ApplySettings(settings);
    EXPECT_EQ(view.SettingsCommands()[2].value, "0");
    // Applying again with encryption off still gives "0" once encryption has been on.
    view.ApplySettings(settings);
    EXPECT_EQ(view.SettingsCommands()[2].value, "0");

    EXPECT_EQ(view.Title(), "Network");
    // The title gains a suffix that ends in a space.
    settings.remoteUpdates = true;
    view.ApplySettings(settings);
    EXPECT_EQ(view.Title(), "Network [Firmware Update Mode] ");
}

// The list starts with an empty entry even when no folder exists. .pro files are matched in any
// case through subfolders, with paths relative to NetPro and a leading slash. notes.txt and
// anything under .hidden are left out.
TEST(NetworkProfiles, ScannedFromTheNetproFolderInAnyCase) {
    CTempFolder home;
    CRadio radio;
    {
        CNetworkView empty(radio, home.Path());
        EXPECT_EQ(empty.Profiles(), std::vector<std::string>{""});
    }
    home.WriteFile("NetPro/b.pro", "x");
    home.WriteFile("NetPro/a.PRO", "x");
    home.WriteFile("NetPro/notes.txt", "x");
    home.WriteFile("NetPro/sites/north/n.pro", "x");
    home.WriteFile("NetPro/sites/m.pro", "x");
    home.WriteFile("NetPro/.hidden/h.pro", "x");
    CNetworkView view(radio, home.Path());
    EXPECT_EQ(view.Profiles(), (std::vector<std::string>{"", "/a.PRO", "/b.pro", "/sites/m.pro",
                                                         "/sites/north/n.pro"}));
}

}  // namespace
