// korvane-modemsim's bootloader options: how they set up the modem, the values they refuse,
// and the program's flash programmer against the tool running as a separate process.
#include <gtest/gtest.h>

#include <fstream>

#include "ModemSimProcess.h"
#include "SimHost.h"
#include "app/TesmarApp.h"
#include "firmware/FlashProgram.h"
#include "sim/ModemSimOptions.h"
#include "support/TempFolder.h"

namespace {

// A single parse covering every boot option. --boot-id and --image-check values read as hex
// ("100:1FC:4" gives 0x100, 0x1FC, width 4), while counts, sizes and rates read as decimal.
// --crc-mode and --no-percent-p take no value, and the hardware revision may be negative.
TEST(ModemSimBootOptions, SetUpTheBootloader) {
    SModemSimOptions options;
    std::string error;
    ASSERT_TRUE(ParseModemSimOptions({"--bootloader",
                                      "own",
                                      "--boot-id",
                                      "100B",
                                      "--crc-mode",
                                      "--hardware-type",
                                      "31",
                                      "--hardware-revision",
                                      "-3",
                                      "--page-size",
                                      "256",
                                      "--page-count",
                                      "512",
                                      "--programming-rate",
                                      "57600",
                                      "--rate-command",
                                      "X",
                                      "--no-percent-p",
                                      "--reset-time",
                                      "250",
                                      "--image-check",
                                      "100:1FC:4",
                                      "--page-failures",
                                      "2",
                                      "--checksum-errors",
                                      "3",
                                      "--block-naks",
                                      "4"},
                                     options, error))
        << error;
    const SSimBootConfig& boot = options.config.boot;
    EXPECT_EQ(boot.kind, SimBootloaderKind::Own);
    EXPECT_EQ(boot.identity, "100B");
    EXPECT_TRUE(boot.crcMode);
    EXPECT_EQ(boot.hardwareType, 31);
    EXPECT_EQ(boot.hardwareRevision, -3);
    EXPECT_EQ(boot.pageSize, 256);
    EXPECT_EQ(boot.pageCount, 512u);
    EXPECT_EQ(boot.programmingRate, 57600u);
    EXPECT_EQ(boot.rateCommand, 'X');
    EXPECT_FALSE(boot.percentPEntry);
    EXPECT_EQ(boot.resetTime, std::chrono::milliseconds(250));
    ASSERT_TRUE(boot.imageCheck);
    EXPECT_EQ(boot.imageCheck->start, 0x100u);
    EXPECT_EQ(boot.imageCheck->end, 0x1FCu);
    EXPECT_EQ(boot.imageCheck->width, 4u);
    // These three fault counts land on the options themselves rather than in the boot config.
    EXPECT_EQ(options.pageFailures, 2);
    EXPECT_EQ(options.checksumErrors, 3);
    EXPECT_EQ(options.blockNaks, 4);

    SModemSimOptions ember;
    // The --name=value form is accepted as well as a separate value.
    ASSERT_TRUE(ParseModemSimOptions({"--bootloader=ember"}, ember, error)) << error;
    EXPECT_EQ(ember.config.boot.kind, SimBootloaderKind::Ember);
}

TEST(ModemSimBootOptions, RefuseBadValues) {
    // Each case carries one bad value: an unknown kind, an empty id, 256 and 128/-129 just past
    // signed and unsigned byte ranges, a zero page size, "Y" where "X" is accepted, an image check
    // with start equal to end, width 5 or no width, and a value on the flag --crc-mode.
    const std::vector<std::vector<std::string>> cases{{"--bootloader", "other"},
                                                      {"--boot-id", ""},
                                                      {"--hardware-type", "256"},
                                                      {"--hardware-revision", "128"},
                                                      {"--hardware-revision", "-129"},
                                                      {"--page-size", "0"},
                                                      {"--rate-command", "Y"},
                                                      {"--image-check", "100:100:4"},
                                                      {"--image-check", "0:10:5"},
                                                      {"--image-check", "0:10"},
                                                      {"--crc-mode=1"}};
    for (const auto& args : cases) {
        SModemSimOptions options;
        std::string error;
        // args[0] names the failing case, and every refusal must also leave a message in error.
        EXPECT_FALSE(ParseModemSimOptions(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

// The tool with an old-protocol bootloader that answers the first two pages with checksum
// errors: the programmer resends them, and the modem then runs the image's version.
TEST(ModemSimBootTool, ProgrammedThroughItsTerminal) {
    // The shared app's flags are reset so that earlier tests in this process cannot steer the
    // programmer.
    TheApp().ResetFlags();
    CTempFolder folder;
    // With 64-byte pages the 150-byte image spans pages 0 to 2, and the first two pages are
    // answered with checksum errors that the programmer must resend through.
    CModemSimProcess tool({"--guard-time", "50", "--no-pacing", "--bootloader", "own", "--boot-id",
                           "234", "--hardware-type", "31", "--page-size", "64", "--checksum-errors",
                           "2"});
    // The tool prints its port as its first line; an empty result means it did not start within
    // kWaitMs.
    const std::string port = tool.ReadLine(kWaitMs);
    ASSERT_FALSE(port.empty());

    // 150 bytes at 0: pages 0 to 2, the version word 0x3C01 at 0x10.
    std::vector<char> image(150);
    // The filler i*7+3 makes neighbouring bytes differ. The version bytes 0x3C 0x01 written at
    // 0x10 are what ATVR must report once the image runs.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + 3);
    image[0x10] = 0x3C;
    image[0x11] = 0x01;
    const auto file = folder / "fw.ebin";
    std::ofstream(file, std::ios::binary).write(image.data(), static_cast<long>(image.size()));

    CRadio caller;
    caller.SetPortName(port);
    caller.SetBaudRate(9600);
    ASSERT_TRUE(caller.Open());
    caller.SetGuardTimes(100, 50, '+');
    FlashProgram program;
    program.AttachRadio(caller);
    EXPECT_EQ(program.ProgramModem(file, "310", false, 64), kFlashOk);

    // The port is put back to 9600 before entering command mode, so the check does not depend on
    // the rate the programmer left it at.
    caller.SetBaudRate(9600);
    caller.ApplyPortSettings();
    std::string version;
    ASSERT_TRUE(caller.EnterCommandMode(false));
    EXPECT_TRUE(caller.QueryCommand("ATVR\r", version));
    EXPECT_EQ(version, "3C01");
    caller.Close();
    // The tool must exit with status 0 on SIGTERM.
    EXPECT_EQ(tool.Stop(), 0);
}

}  // namespace
