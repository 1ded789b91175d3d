// The unattended configuration run end to end: the real korvane executable against the
// korvane-modemsim tool on a pty, a temporary home folder with descriptors, profiles written
// as a production line would, the exit code, the return-code file and the modem's memory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const fs::path kShare = fs::path(__FILE__).parent_path().parent_path().parent_path() / "share";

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
