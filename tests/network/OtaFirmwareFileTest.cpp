// The firmware file an over-the-air update sends: beside the descriptor of the node's profile
// or of the tab's modem type, ".hex" before ".ehx".
#include "network/OtaFirmwareFile.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Each row names the scenario, lists the files written beside the descriptor, and gives the file
// name expected back and the enciphered flag expected on the result.
struct Case {
    const char* name;
    std::vector<const char*> files;  // beside the descriptor "VZB24.mxi"
    const char* expected;            // file name, "" for none
    bool enciphered;
};

class OtaFirmwareChoice : public ::testing::TestWithParam<Case> {};

TEST_P(OtaFirmwareChoice, BesideTheDescriptor) {
    CTempFolder folder;
    folder.WriteFile("VZB24.mxi", "descriptor");
    for (const char* file : GetParam().files)
        folder.WriteFile(file, "image");
    const SOtaFirmware found = OtaFirmwareFile(folder.Path() / "VZB24.mxi");
    // Only the file name is compared, because the folder's path differs on every run; the flag is
    // checked in both branches, so a case that finds nothing must also report it as not
    // enciphered.
    if (*GetParam().expected == '\0') {
        EXPECT_TRUE(found.path.empty()) << found.path;
    } else {
        EXPECT_EQ(found.path.filename().string(), GetParam().expected);
    }
    EXPECT_EQ(found.enciphered, GetParam().enciphered);
}

// The first row writes the .ehx before the .hex and still expects the .hex. "vzb24.HEX" shows that
// case is ignored in both the name and the extension. "VZB24X.hex" and "VZB24.bin" show that only
// the descriptor's exact stem with one of the two extensions is taken.
INSTANTIATE_TEST_SUITE_P(
    , OtaFirmwareChoice,
    ::testing::Values(Case{"HexBeforeEhx", {"VZB24.ehx", "VZB24.hex"}, "VZB24.hex", false},
                      Case{"EhxWithItsFlag", {"VZB24.ehx"}, "VZB24.ehx", true},
                      Case{"NameInAnotherCase", {"vzb24.HEX"}, "vzb24.HEX", false},
                      Case{"LongerNamesAreOtherModems", {"VZB24X.hex", "VZB24.bin"}, "", false},
                      Case{"None", {}, "", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(OtaFirmwareForNode, ProfileNamesItsDescriptorElseTheChosenModemType) {
    CTempFolder folder;
    fs::create_directories(folder.Path() / "a");
    fs::create_directories(folder.Path() / "b");
    folder.WriteFile("a/VZB24.mxi", "descriptor");
    folder.WriteFile("a/VZB24.hex", "image");
    folder.WriteFile("b/VP900.mxi", "descriptor");
    folder.WriteFile("b/VP900.ehx", "image");
    // The profile's first line names "vp900.MXI" in another case, yet the result is b/VP900.ehx:
    // the profile outranks the chosen a/VZB24.mxi, and the name is matched against all descriptors
    // without regard to case. broken.pro holds the name with no line ending after it.
    folder.WriteFile("pump.pro", "vp900.MXI\r\n1\r\n0\r\n24\r\n1084\r\n0\r\n[A]ID=1234\r\n");
    folder.WriteFile("broken.pro", "VP900.mxi");
    const std::vector<fs::path> all{folder.Path() / "a/VZB24.mxi", folder.Path() / "b/VP900.mxi"};
    const std::optional<fs::path> chosen = folder.Path() / "a/VZB24.mxi";

    const SOtaFirmware byProfile = OtaFirmwareForNode(folder.Path() / "pump.pro", chosen, all);
    EXPECT_EQ(byProfile.path, folder.Path() / "b/VP900.ehx");
    EXPECT_TRUE(byProfile.enciphered);
    // With no profile path, the chosen modem type's descriptor decides; with neither a profile nor
    // a choice, the path comes back empty.
    EXPECT_EQ(OtaFirmwareForNode({}, chosen, all).path, folder.Path() / "a/VZB24.hex");
    EXPECT_TRUE(OtaFirmwareForNode({}, std::nullopt, all).path.empty());
    // A profile without a whole first line, or one that is missing, has no firmware.
    EXPECT_TRUE(OtaFirmwareForNode(folder.Path() / "broken.pro", chosen, all).path.empty());
    EXPECT_TRUE(OtaFirmwareForNode(folder.Path() / "gone.pro", chosen, all).path.empty());
}

}  // namespace
