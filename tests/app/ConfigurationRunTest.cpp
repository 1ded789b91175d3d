// The unattended configuration run end to end: the real korvane executable against the
// korvane-modemsim tool on a pty, a temporary home folder with descriptors, profiles written
// as a production line would, the exit code, the return-code file and the modem's memory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/Text.h"
#include "modem/Radio.h"
#include "support/ChildProcess.h"
#include "support/RunProcess.h"
#include "support/ShareFolder.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kShare = ShareFolder();

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class ConfigurationRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(home / "update/varro");
        fs::copy_file(kShare / "update/varro/varro24_10a5.mxi",
                      home / "update/varro/varro24_10a5.mxi");
    }

    void StartModem(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--link",       Link(), "--state",    State(),
                                         "--guard-time", "100",  "--no-pacing"};
        args.insert(args.end(), extra.begin(), extra.end());
        modem = std::make_unique<CChildProcess>(KORVANE_MODEMSIM, args);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(Link()); }));
    }

    std::string Link() const { return (work / "modem").string(); }
    std::string State() const { return (work / "modem.state").string(); }
    std::string StateText() const { return work.ReadFile("modem.state"); }

    SProcessResult Korvane(std::vector<std::string> args) {
        for (const char* fixed : {"/BS9600", "/AT100", "/BT100"})
            args.push_back(fixed);
        return RunProcess(KORVANE_EXECUTABLE, args, {{"KORVANE_HOME", home.Path().string()}});
    }

    // The firmware version the modem answers now, asked over its terminal.
    std::string ModemVersion() const {
        CRadio radio;
        radio.SetPortName(Link());
        radio.SetBaudRate(9600);
        if (!radio.Open())
            return "(port did not open)";
        radio.SetGuardTimes(100, 100, '+');
        if (!radio.EnterCommandMode(false))
            return "(no command mode)";
        std::string version;
        radio.QueryCommand("ATVR\r", version);
        radio.ExitCommandMode();
        return version;
    }

    std::string ReturnCodeFile() const {
        std::string name = Link();
        for (char& c : name)
            if (c == '/')
                c = '_';
        return home.ReadFile("korvane_rtcode-" + name + ".txt");
    }

    CTempFolder home;
    CTempFolder work;
    std::unique_ptr<CChildProcess> modem;
};

TEST_F(ConfigurationRun, ProfileWrittenUnattended) {
    StartModem();
    work.WriteFile("line.pro",
                   "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n"
                   "[A]ID=1234\r\n[A]CH=F\r\n[A]NI=Bench 7\r\n[A]RO=10\r\n");
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link()});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(ReturnCodeFile(), "0\r\n");
    // Stored in the modem's non-volatile memory (values in their API byte form).
    const std::string state = StateText();
    EXPECT_NE(state.find("ID=1234"), std::string::npos) << state;
    EXPECT_NE(state.find("CH=0F"), std::string::npos) << state;
    EXPECT_NE(state.find("NI=42656E63682037"), std::string::npos) << state;  // "Bench 7"
    EXPECT_NE(state.find("RO=10"), std::string::npos) << state;
}

TEST_F(ConfigurationRun, MissingProfileGivesThirtyTwo) {
    SProcessResult r = Korvane({"/F" + (work / "missing.pro").string(), "/P" + Link()});
    EXPECT_EQ(r.exitStatus, 32);
    EXPECT_EQ(ReturnCodeFile(), "20\r\n");
}

TEST_F(ConfigurationRun, RefusedParameterIsEmptiedAndTheRestStored) {
    StartModem({"--refuse", "CH"});
    work.WriteFile(
        "line.pro",
        "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=2222\r\n[A]CH=F\r\n[A]RO=11\r\n");
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link()});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::string state = StateText();
    EXPECT_NE(state.find("ID=2222"), std::string::npos) << state;
    EXPECT_NE(state.find("RO=11"), std::string::npos) << state;
    EXPECT_EQ(state.find("CH=0F"), std::string::npos) << state;
}

TEST_F(ConfigurationRun, HiddenRecordsOfAMissingDescriptorAreWritten) {
    StartModem();
    // A profile for a descriptor this home folder does not have: its lines become hidden
    // records, and the write still sends them.
    work.WriteFile("other.pro",
                   "varro24_99ff.mxi\r\n80\r\n1\r\n24A\r\n99FF\r\n4\r\n[A]ID=4321\r\n");
    SProcessResult r = Korvane({"/F" + (work / "other.pro").string(), "/P" + Link()});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(StateText().find("ID=4321"), std::string::npos);
}

TEST_F(ConfigurationRun, ModemThatIsNotThere) {
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=1234\r\n");
    // A pty with nothing behind it: the modem never answers.
    StartModem({"--no-escape-sequence", "--silent-replies", "1000"});
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link()});
    EXPECT_EQ(r.exitStatus, 64);
    EXPECT_EQ(ReturnCodeFile(), "40\r\n");
    // The verdict in words on stderr, for the person at the line.
    EXPECT_NE(r.err.find("Failed to enter command mode"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Write Parameters...Failed"), std::string::npos) << r.err;
}

// An Intel hex image of 32 KiB whose word at 0x10 is the firmware version it runs as.
std::string FirmwareImage(unsigned version) {
    std::string hex;
    for (unsigned address = 0; address < 0x8000; address += 0x20) {
        std::string line = Format(":20%04X00", address);
        unsigned sum = 0x20 + (address >> 8) + (address & 0xFF);
        for (unsigned i = 0; i < 0x20; ++i) {
            unsigned byte = (address * 7 + i) & 0xFF;
            if (address + i == 0x10)
                byte = version >> 8;
            if (address + i == 0x11)
                byte = version & 0xFF;
            line += Format("%02X", byte);
            sum += byte;
        }
        hex += line + Format("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    return hex + ":00000001FF\r\n";
}

TEST_F(ConfigurationRun, ForcedFirmwareUpdateThenTheParameters) {
    // The modem runs 10A2; the profile's descriptor is for 10A5, whose image lies beside it.
    StartModem({"--firmware", "10A2"});
    home.WriteFile("update/varro/varro24_10a5.hex", FirmwareImage(0x10A5));
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=5678\r\n");
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link(), "/Z"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(ReturnCodeFile(), "0\r\n");
    EXPECT_NE(StateText().find("ID=5678"), std::string::npos) << StateText();

    // The modem now runs the new image.
    EXPECT_EQ(ModemVersion(), "10A5");
}

TEST_F(ConfigurationRun, NoFirmwareUpdateUnlessAsked) {
    // Without /Z or /Y firmware updates are off: the older modem keeps its firmware.
    StartModem({"--firmware", "10A2"});
    home.WriteFile("update/varro/varro24_10a5.hex", FirmwareImage(0x10A5));
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=6789\r\n");
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link()});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(StateText().find("ID=6789"), std::string::npos);
    EXPECT_EQ(ModemVersion(), "10A2");
}

TEST_F(ConfigurationRun, ModemKilledDuringTheWriteEndsWithAFailure) {
    StartModem({"--latency", "150"});
    std::string profile = "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n";
    for (const char* line : {"[A]ID=1234", "[A]CH=F", "[A]DH=1", "[A]DL=2", "[A]MY=3", "[A]RT=4",
                             "[A]RO=5", "[A]PL=2", "[A]NI=Line"})
        profile += std::string(line) + "\r\n";
    work.WriteFile("line.pro", profile);
    // The modem goes away part-way: with 150 ms before each reply the write is under way by
    // then; wherever the run is, it must end soon with a failure.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        modem->Kill();
    });
    const auto start = std::chrono::steady_clock::now();
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link()});
    stopper.join();
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(ReturnCodeFile(), "0\r\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
