// The "OEM" command's logic: the firmware file next to the descriptor, the script in the
// "OEM" folder and the help pane's texts for success and failure.
#include "firmware/OemFirmwareFile.h"

#include <gtest/gtest.h>

#include "FirmwareText.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace {

// Turns a result code into the text the help pane shows. Code 48 gets a sentence, and any other
// code becomes "Error " followed by its number. That lets a test read from the text which code
// reached it: for example, the not-loadable case below expects "Error 656".
std::string ErrorText(int code) {
    return code == 48 ? "Failed to locate firmware file" : "Error " + std::to_string(code);
}

// Two temporary folders keep input and output apart. `folder` holds Update/Varro with the
// descriptor and firmware, and `home` is the base folder where the OEM folder is to be made. The
// scripted host is installed for the fixture's whole life and collects every message box. `flash`
// is passed to each call, so a test can inspect the image it loaded.
class OemFirmwareFile : public ::testing::Test {
  protected:
    // The descriptor sits in `folder`, while `baseFolder` points at `home`, so any output lands in
    // home/OEM. The previous help text ends in CRLF, so the tests can check that no second line
    // break is added after it.
    SOemRequest Request() const {
        SOemRequest request;
        request.descriptorPath = descriptors / "Varro_10A5.mxi";
        request.displayName = "Varro";
        request.hardwareLevel = "240";
        request.firmwareVersion = "10A5";
        request.programmingOption = 64;
        request.baseFolder = home.Path();
        request.previousHelpText = "Earlier text\r\n";
        return request;
    }

    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder home;
    CTempFolder folder;
    // Built from `folder`, which is declared earlier; members are initialised in declaration
    // order, so `folder` already exists here.
    std::filesystem::path descriptors = folder / "Update" / "Varro";
    FlashProgram flash;
};

TEST_F(OemFirmwareFile, WritesTheScriptIntoTheOemFolder) {
    folder.WriteFile("Update/Varro/Varro_10A5.mxi", "descriptor");
    // The firmware file is written in lower case next to the mixed-case descriptor, and the test
    // expects it to be found all the same.
    folder.WriteFile("Update/Varro/varro_10a5.hex", IntelHexOf({{0, RandomBytes(100, 3)}}));
    const SOemResult result = CreateOemFirmwareFile(flash, Request(), ErrorText);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.outputPath, home / "OEM" / "Varro_10A5.oem");
    EXPECT_TRUE(std::filesystem::is_regular_file(result.outputPath));
    // `rfind` with position 0 can only match at the start, so comparing its result with 0 is a
    // prefix check.
    EXPECT_EQ(result.text.rfind("Creating OEM Firmware File...File time stamp:", 0), 0u);
    const std::string tail =
        "Creating OEM Firmware File...Complete\r\nOEM File Name and Path:\r\n" +
        result.outputPath.string();
    // Stops the test here if the text is shorter than the tail, so the `substr` below cannot be
    // called with a start beyond the end.
    ASSERT_GE(result.text.size(), tail.size());
    EXPECT_EQ(result.text.substr(result.text.size() - tail.size()), tail);
    // The 100 bytes loaded at address 0 are expected to fill two pages of the image left in
    // `flash`.
    EXPECT_EQ(flash.Image().PageCount(), 2u);
}

TEST_F(OemFirmwareFile, FailuresComposeTheHelpText) {
    folder.WriteFile("Update/Varro/Varro_10A5.mxi", "descriptor");
    // Only the descriptor exists. The expected text is the failure line, then the earlier help
    // text unchanged, then the final "Failed" line.
    SOemResult result = CreateOemFirmwareFile(flash, Request(), ErrorText);
    EXPECT_EQ(result.code, kOemNoFirmwareFile);
    EXPECT_EQ(result.text,
              "Creating OEM Firmware File...Failed to locate firmware file\r\nEarlier text\r\n"
              "Creating OEM Firmware File...Failed");
    EXPECT_TRUE(result.outputPath.empty());
    // Nothing was written, so no OEM folder may be left behind.
    EXPECT_FALSE(std::filesystem::exists(home / "OEM"));

    // An enciphered file is found but refused, with a message naming it.
    folder.WriteFile("Update/Varro/varro_10a5.ehx", "enciphered");
    // The run is reused with an ".ehx" file beside the descriptor. This time the file is found but
    // not loaded, and exactly one message box names it.
    result = CreateOemFirmwareFile(flash, Request(), ErrorText);
    EXPECT_EQ(result.code, kFlashFileNotLoadable);
    EXPECT_NE(result.text.find("Error 656\r\nEarlier text\r\nCreating OEM Firmware File...Failed"),
              std::string::npos);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_NE(host.Messages()[0].text.find("varro_10a5.ehx"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home / "OEM"));

    // A folder that was there before stays.
    std::filesystem::create_directories(home / "OEM");
    // Even with a failing run, a folder that already existed is not removed.
    result = CreateOemFirmwareFile(flash, Request(), ErrorText);
    EXPECT_NE(result.code, 0);
    EXPECT_TRUE(std::filesystem::is_directory(home / "OEM"));

    // The earlier text keeps its own line.
    SOemRequest request = Request();
    request.previousHelpText = "Read parameters..OK";
    // This earlier text has no trailing CRLF. The expected result shows a line break added both
    // before it and after it.
    result = CreateOemFirmwareFile(flash, request, ErrorText);
    EXPECT_TRUE(
        result.text.ends_with("\r\nRead parameters..OK\r\nCreating OEM Firmware File...Failed"))
        << result.text;
}

}  // namespace
