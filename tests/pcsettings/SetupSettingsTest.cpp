// Setup.ini: round trip, fallbacks, damaged files.
#include "pcsettings/SetupSettings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <vector>

#include "support/TempFolder.h"

namespace {

// While it lives, writes past the given file size fail with EFBIG (the signal ignored), as on a
// disk that fills up in the middle of a write.
class CFileSizeLimit {
  public:
    explicit CFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~CFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
    bool Set() const { return set_; }

  private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool set_ = false;
};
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

// Why the settings go through a temporary file and a rename: a write that fails partway (here
// a file size limit, as a full disk) leaves the old file whole and nothing else behind.
TEST(SetupSettings, AWriteThatFailsPartwayLeavesTheOldFile) {
    CTempFolder home;
    const std::string old = "[RADIO1]\r\nCurrentPort=Kept (/dev/ttyUSB0)\r\nBaud=19200\r\n";
    home.WriteFile(kSetupFileName, old);
    SSetupSettings s;
    for (int i = 0; i < 20; ++i)
        s.userPorts.push_back("User (/dev/ttyUSB" + std::to_string(i) + ")");
    s.currentPort = "New (/dev/ttyS0)";

    std::error_code error;
    {
        CFileSizeLimit limit(old.size() / 2);  // the new text is ten times longer
        ASSERT_TRUE(limit.Set());
        error = SaveSetupSettings(home / kSetupFileName, s);
    }
    EXPECT_TRUE(error) << "a failed write is reported";
    EXPECT_EQ(home.ReadFile(kSetupFileName), old);
    EXPECT_EQ(LoadSetupSettings(home / kSetupFileName).currentPort, "Kept (/dev/ttyUSB0)");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{kSetupFileName});
}
