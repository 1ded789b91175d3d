// Setup.ini: round trip, fallbacks, damaged files.
#include "pcsettings/SetupSettings.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {
void ExpectFallbacks(const SSetupSettings& s) {
    EXPECT_EQ(s.currentPort, "");
    EXPECT_EQ(s.baud, "9600");
    EXPECT_EQ(s.flowControl, "NONE");
    EXPECT_EQ(s.dataBits, "8");
    EXPECT_EQ(s.parity, "NONE");
    EXPECT_EQ(s.stopBits, "1");
}
}  // namespace

TEST(SetupSettings, SaveThenLoadGivesTheSameValues) {
    CTempFolder home;
    SSetupSettings s;
    s.userPorts = {"User (/dev/ttyUSB7)", "User (/dev/rfcomm0)"};
    s.currentPort = "USB Serial Port (/dev/ttyUSB0)";
    s.baud = "115200";
    s.flowControl = " Xon / Xoff";
    s.dataBits = "7";
    s.parity = "MARK";
    s.stopBits = "1.5";
    ASSERT_FALSE(SaveSetupSettings(home / kSetupFileName, s));
    EXPECT_EQ(home.ReadFile(kSetupFileName),
              "[RADIO1]\r\nPORT0=User (/dev/ttyUSB7)\r\nPORT1=User (/dev/rfcomm0)\r\n"
              "CurrentPort=USB Serial Port (/dev/ttyUSB0)\r\nBaud=115200\r\n"
              "FlowCnt= Xon / Xoff\r\nDataBits=7\r\nParity=MARK\r\nStopBits=1.5\r\n");

    SSetupSettings back = LoadSetupSettings(home / kSetupFileName);
    EXPECT_EQ(back.userPorts, s.userPorts);
    EXPECT_EQ(back.currentPort, s.currentPort);
    EXPECT_EQ(back.baud, s.baud);
    EXPECT_EQ(back.flowControl, s.flowControl);
    EXPECT_EQ(back.dataBits, s.dataBits);
    EXPECT_EQ(back.parity, s.parity);
    EXPECT_EQ(back.stopBits, s.stopBits);
}

TEST(SetupSettings, UserPortsAreReadInTheirKeysOrder) {
    CTempFolder home;
    home.WriteFile(
        kSetupFileName,
        "[RADIO1]\r\nPORT1=User (/dev/b)\r\nPORT0=User (/dev/a)\r\nPORTX=User (/dev/x)\r\n"
        "PORT2=Not a user port\r\nPORT=User (/dev/y)\r\n");
    const SSetupSettings back = LoadSetupSettings(home / kSetupFileName);
    EXPECT_EQ(back.userPorts, (std::vector<std::string>{"User (/dev/a)", "User (/dev/b)"}));
    EXPECT_TRUE(back.currentPort.empty());
}

TEST(SetupSettings, WritingReplacesTheWholeFile) {
    CTempFolder home;
    home.WriteFile(kSetupFileName,
                   "[OTHER]\r\nX=1\r\n[RADIO1]\r\nCurrentPort=old\r\nBaud=1200\r\n");
    SSetupSettings s;
    s.currentPort = "new";
    ASSERT_FALSE(SaveSetupSettings(home / kSetupFileName, s));
    EXPECT_EQ(home.ReadFile(kSetupFileName).find("OTHER"), std::string::npos);
    EXPECT_EQ(LoadSetupSettings(home / kSetupFileName).baud, "9600");
}

TEST(SetupSettings, MissingDamagedOrPartialFilesGiveFallbacks) {
    CTempFolder home;
    ExpectFallbacks(LoadSetupSettings(home / "missing.ini"));

    const std::string damaged[] = {
        "",
        "no section at all\r\nCurrentPort=x\r\n",
        "[RADIO1]\r\nBaud=19200\r\n",  // values without CurrentPort are not used
        std::string("\x00\x01\x02\xff[\xfe]\x00=\x00\r\n", 12),
        "[RADIO1",
    };
    for (const std::string& text : damaged) {
        home.WriteFile("bad.ini", text);
        ExpectFallbacks(LoadSetupSettings(home / "bad.ini"));
    }

    // A section that has CurrentPort but misses other keys keeps the fallback for those.
    home.WriteFile("partial.ini",
                   "junk\x01\r\n[RADIO1]\r\nCurrentPort=P\r\nParity=ODD\r\n\xff\xff");
    SSetupSettings partial = LoadSetupSettings(home / "partial.ini");
    EXPECT_EQ(partial.currentPort, "P");
    EXPECT_EQ(partial.parity, "ODD");
    EXPECT_EQ(partial.baud, "9600");

    // A folder where the file should be cannot be read: fallbacks, no crash.
    std::filesystem::create_directory(home / "dir.ini");
    ExpectFallbacks(LoadSetupSettings(home / "dir.ini"));
}
