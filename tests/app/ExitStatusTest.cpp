// Return code to exit status, and the return-code file.
#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include "app/UpdateHost.h"
#include "support/TempFolder.h"

// Codes 0 to 255 pass through unchanged. Codes of the form 0x2N0, with N from 0 to 9, map to
// 100+N: 0x250 gives 105, and 624 is 0x270, so it gives 107. Any other code above 255 collapses to
// 255, including 256, 0x291 and 0x12345.
TEST(ExitStatus, KeepsSmallCodesAndMapsLargeOnes) {
    const std::pair<std::uint32_t, int> cases[] = {
        {0, 0},       {5, 5},       {0x20, 32},   {64, 64},      {255, 255},
        {0x200, 100}, {0x210, 101}, {0x250, 105}, {0x290, 109},  {0x270, 107},
        {256, 255},   {0x291, 255}, {624, 107},   {0x12345, 255}};
    for (auto [code, status] : cases)
        EXPECT_EQ(ExitStatusFor(code), status) << code;
}

// A leading "/dev/" is dropped and the remaining slashes become underscores, so
// "/dev/serial/by-id/usb-X" becomes "serial_by-id_usb-X". A name without "/dev/", such as "ttyS1"
// or "sim:varro", is kept as it is.
TEST(ExitStatus, ReturnCodeFileNameFollowsThePort) {
    EXPECT_EQ(ReturnCodeFileName("/dev/ttyUSB0"), "korvane_rtcode-ttyUSB0.txt");
    EXPECT_EQ(ReturnCodeFileName("/dev/serial/by-id/usb-X"),
              "korvane_rtcode-serial_by-id_usb-X.txt");
    EXPECT_EQ(ReturnCodeFileName("ttyS1"), "korvane_rtcode-ttyS1.txt");
    EXPECT_EQ(ReturnCodeFileName("sim:varro"), "korvane_rtcode-sim:varro.txt");
}

TEST(ExitStatus, ReturnCodeFileHoldsTheFullCodeInHex) {
    CTempFolder home;
    // WriteReturnCodeFile returns false on success. It writes the code in hex without a prefix and
    // ends with CRLF, so 0x250 is written as "250".
    ASSERT_FALSE(WriteReturnCodeFile(home.Path(), "/dev/ttyUSB0", 0x250));
    EXPECT_EQ(home.ReadFile("korvane_rtcode-ttyUSB0.txt"), "250\r\n");
    ASSERT_FALSE(WriteReturnCodeFile(home.Path(), "/dev/ttyUSB0", 0));
    EXPECT_EQ(home.ReadFile("korvane_rtcode-ttyUSB0.txt"), "0\r\n");
    // The folder does not exist, so the write fails and the call returns true.
    EXPECT_TRUE(WriteReturnCodeFile(home / "missing", "/dev/ttyUSB0", 1));
}

// The default host is filled in only when the title is still the program's own and no host is set.
// Both a given host and a different title leave it alone.
TEST(UpdateHost, DefaultOnlyForTheProgramsOwnTitleAndNoHost) {
    CTesmarApp app;
    ApplyDefaultUpdateHost(app);
    EXPECT_EQ(app.updateHost, kDefaultUpdateHost);

    CTesmarApp given;
    given.updateHost = "ftp.example.org";
    ApplyDefaultUpdateHost(given);
    EXPECT_EQ(given.updateHost, "ftp.example.org");

    CTesmarApp oem;
    oem.title = "Other";
    ApplyDefaultUpdateHost(oem);
    EXPECT_TRUE(oem.updateHost.empty());
}
