// The unattended configuration run end to end: the real korvane executable against the
// korvane-modemsim tool on a pty, a temporary home folder with descriptors, profiles written
// as a production line would, the exit code, the return-code file and the modem's memory.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "common/Text.h"
#include "modem/Radio.h"
#include "support/ChildProcess.h"
#include "support/RunProcess.h"
#include "support/ShareFolder.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

const fs::path kShare = ShareFolder();

// True once something accepts connections at the address (the connection is closed again).
bool ModemListens(const sockaddr_in& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const bool listening =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listening;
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

// Each run leaves one line in results.csv; --json prints the same record on stdout.
TEST_F(ConfigurationRun, ResultsLineAndJsonRecord) {
    StartModem({"--serial", "13A20040ABCDEF"});
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=2468\r\n");
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link(), "--json"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::string csv = home.ReadFile("results.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1) << csv;
    const std::string fields = "," + Link() + ",,VARRO 2.4,10A5,10A5,13A20040ABCDEF," +
                               (work / "line.pro").string() + ",Write Parameters...Complete,0,";
    EXPECT_NE(csv.find(fields), std::string::npos) << csv;
    EXPECT_EQ(r.out.rfind("{\"time\":\"", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"serialNumber\":\"13A20040ABCDEF\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"returnCode\":0,"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.back(), '\n');

    // A run whose profile cannot be read is recorded too.
    SProcessResult missing = Korvane({"/F" + (work / "missing.pro").string(), "/P" + Link()});
    EXPECT_EQ(missing.exitStatus, 32);
    const std::string after = home.ReadFile("results.csv");
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 2) << after;
    EXPECT_NE(after.find(",32,"), std::string::npos) << after;
}

// A port given by a stable link (as /dev/serial/by-id keeps one for an adapter) is used
// through the link, and found again once the link points at the device's new terminal.
TEST_F(ConfigurationRun, PortByStableLinkFollowsTheDevice) {
    fs::create_directories(work / "by-id");
    const fs::path link = work / "by-id" / "usb-Quorvex_Varro-if00-port0";
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=1357\r\n");
    for (int plug = 0; plug < 2; ++plug) {
        SCOPED_TRACE(plug);
        StartModem({"--serial", plug == 0 ? "13A2004000000A" : "13A2004000000B"});
        fs::remove(link);
        fs::create_symlink(fs::read_symlink(Link()), link);
        SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + link.string()});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_NE(StateText().find("ID=1357"), std::string::npos) << StateText();
        modem.reset();
        fs::remove(State());
    }
    const std::string csv = home.ReadFile("results.csv");
    EXPECT_NE(csv.find(link.string() + ",,VARRO 2.4,10A5,10A5,13A2004000000A,"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find(link.string() + ",,VARRO 2.4,10A5,10A5,13A2004000000B,"), std::string::npos)
        << csv;
}

// Even parity (/E, and /ECHOOFF, whose "/E" asks for it too) on a pseudo-terminal, which carries no
// parity: the run goes on as on a line whose parity the device does not check.
TEST_F(ConfigurationRun, EvenParityRunsOnAPseudoTerminal) {
    StartModem();
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=2020\r\n");
    for (const char* parity : {"/E", "/ECHOOFF", "--even-parity"}) {
        SCOPED_TRACE(parity);
        SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link(), parity});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(ReturnCodeFile(), "0\r\n");
    }
    EXPECT_NE(StateText().find("ID=2020"), std::string::npos) << StateText();
}

// A modem behind a redirected port: the simulator serves it over TCP as a board does.
TEST_F(ConfigurationRun, ProfileWrittenThroughAPortServedOverTcp) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(probe);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    modem = std::make_unique<CChildProcess>(
        KORVANE_MODEMSIM, std::vector<std::string>{"--tcp", address, "--state", State(),
                                                   "--guard-time", "100", "--no-pacing"});
    ASSERT_TRUE(WaitFor([&] { return ModemListens(a); }));
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]CH=F\r\n");
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/Ptcp:" + address});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(home.ReadFile("korvane_rtcode-tcp:" + address + ".txt"), "0\r\n");
    EXPECT_TRUE(WaitFor([&] { return StateText().find("CH=0F") != std::string::npos; }))
        << StateText();
}

TEST_F(ConfigurationRun, MissingProfileGivesThirtyTwo) {
    SProcessResult r = Korvane({"/F" + (work / "missing.pro").string(), "/P" + Link()});
    EXPECT_EQ(r.exitStatus, 32);
    EXPECT_NE(r.err.find("Error reading profile " + (work / "missing.pro").string() + ": "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReturnCodeFile(), "20\r\n");
}

TEST_F(ConfigurationRun, RefusedParameterIsEmptiedAndTheRestStored) {
    StartModem({"--refuse", "CH"});
    work.WriteFile(
        "line.pro",
        "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=2222\r\n[A]CH=F\r\n[A]RO=11\r\n");
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link()});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // The verdict stays; the refused value is named on stderr.
    EXPECT_NE(r.err.find("The modem refused ATCH (Channel): its value was not written\n"
                         "Write Parameters...Complete"),
              std::string::npos)
        << r.err;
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

// An image of 32 KiB whose word at 0x10 is the firmware version it runs as.
std::vector<unsigned> FirmwareBytes(unsigned version) {
    std::vector<unsigned> bytes(0x8000);
    for (unsigned address = 0; address < bytes.size(); ++address)
        bytes[address] = (address * 7 + address % 0x20) & 0xFF;
    bytes[0x10] = version >> 8;
    bytes[0x11] = version & 0xFF;
    return bytes;
}

// Intel hex text of an image that starts at address 0.
std::string IntelHex(const std::vector<unsigned>& bytes) {
    std::string hex;
    for (unsigned address = 0; address < bytes.size(); address += 0x20) {
        std::string line = Format(":20%04X00", address);
        unsigned sum = 0x20 + (address >> 8) + (address & 0xFF);
        for (unsigned i = 0; i < 0x20; ++i) {
            line += Format("%02X", bytes[address + i]);
            sum += bytes[address + i];
        }
        hex += line + Format("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    }
    return hex + ":00000001FF\r\n";
}

std::string FirmwareImage(unsigned version) {
    return IntelHex(FirmwareBytes(version));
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

// A descriptor whose checksum range is the whole image (no 512-byte page holds it): the image
// is programmed as the file has it, its last word already balancing the 16-bit sum, and the
// modem's own check of that sum passes.
TEST_F(ConfigurationRun, WholeImageChecksumRangeProgramsTheFileAsItIs) {
    StartModem({"--firmware", "1B01", "--hardware", "1946", "--page-size", "512", "--image-check",
                "0:8000:2"});
    fs::create_directories(home / "update/varro");
    fs::copy_file(kShare / "update/varro/varro24lr_1b02.mxi",
                  home / "update/varro/varro24lr_1b02.mxi");
    std::vector<unsigned> image = FirmwareBytes(0x1B02);
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < image.size(); i += 2)
        sum += image[i] | image[i + 1] << 8;
    const unsigned last = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
    image[0x7FFE] = last & 0xFF;
    image[0x7FFF] = last >> 8;
    home.WriteFile("update/varro/varro24lr_1b02.hex", IntelHex(image));
    work.WriteFile("lr.pro",
                   "varro24lr_1b02.mxi\r\n200\r\n0\r\n25A\r\n1B02\r\n0\r\n[A]ID=7A7A\r\n");
    SProcessResult r = Korvane({"/F" + (work / "lr.pro").string(), "/P" + Link(), "/Z"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(ReturnCodeFile(), "0\r\n");
    EXPECT_NE(StateText().find("ID=7A7A"), std::string::npos) << StateText();
    EXPECT_NE(r.err.find("Checksum patch skipped"), std::string::npos) << r.err;
    EXPECT_EQ(ModemVersion(), "1B02");
}

// A run that ends for want of a firmware file leaves the modem in data mode (its "ATCN"
// reaches the line before the port closes), so the next run on the port succeeds at once.
TEST_F(ConfigurationRun, AFailedRunLeavesTheModemReadyForTheNext) {
    StartModem({"--firmware", "10A2"});
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=4545\r\n");
    SProcessResult first = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link(), "/Z"});
    EXPECT_EQ(first.exitStatus, 48) << first.err;
    EXPECT_NE(first.err.find("Failed to locate firmware file"), std::string::npos) << first.err;
    SProcessResult second = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link()});
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_NE(StateText().find("ID=4545"), std::string::npos) << StateText();
}

// The programmer's own reasons reach stderr in an unattended run: a damaged record names
// the file and its line, and an image without pages says so.
TEST_F(ConfigurationRun, ProgrammerReasonsOnStderr) {
    StartModem({"--firmware", "10A2"});
    std::string hex = FirmwareImage(0x10A5);
    // Line 5 loses a digit of its checksum's worth: the record no longer adds up.
    std::size_t at = 0;
    for (int line = 1; line < 5; ++line)
        at = hex.find('\n', at) + 1;
    hex[at + 9] = hex[at + 9] == '0' ? '1' : '0';
    home.WriteFile("update/varro/varro24_10a5.hex", hex);
    work.WriteFile("line.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=1234\r\n");
    SProcessResult r = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link(), "/Z"});
    EXPECT_EQ(r.exitStatus, 109) << r.err;
    EXPECT_EQ(ReturnCodeFile(), "290\r\n");
    const std::string file = (home / "update/varro/varro24_10a5.hex").string();
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(line 5)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Programming modem...Firmware file format not supported"),
              std::string::npos)
        << r.err;

    // With the profile window shown (/V) the run is still unattended: the message is the
    // window's status and a line on stderr, and nobody has to click. A hang would end at the
    // outer time-out with the status of a killed process.
    SProcessResult shown =
        RunProcess("/usr/bin/timeout",
                   {"-s", "KILL", "120", KORVANE_EXECUTABLE, "/F" + (work / "line.pro").string(),
                    "/P" + Link(), "/Z", "/V", "/BS9600", "/AT100", "/BT100"},
                   {{"KORVANE_HOME", home.Path().string()}, {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(shown.exitStatus, 109) << shown.err;
    EXPECT_NE(shown.err.find("(line 5)"), std::string::npos) << shown.err;

    home.WriteFile("update/varro/varro24_10a5.hex", ":00000001FF\r\n");
    SProcessResult empty = Korvane({"/F" + (work / "line.pro").string(), "/P" + Link(), "/Z"});
    EXPECT_EQ(empty.exitStatus, 109) << empty.err;
    EXPECT_NE(empty.err.find("korvane: No pages found to program module\n"), std::string::npos)
        << empty.err;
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

// The modem goes away at one step of the run (the simulator closes its terminal there): the
// run ends soon with a failure code, says why on stderr, and leaves its return-code file and
// results line; it never reports success.
struct SVanishCase {
    const char* name;
    const char* step;
    bool program;  // a firmware update comes first
};

void PrintTo(const SVanishCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigurationRunVanish : public ConfigurationRun,
                               public ::testing::WithParamInterface<SVanishCase> {};

TEST_P(ConfigurationRunVanish, EndsWithAFailureAndItsRecords) {
    const SVanishCase& c = GetParam();
    // Replies come 50 ms late, so the device is gone before it could answer the command it
    // vanishes at; the bootloader's replies keep their own timing.
    std::vector<std::string> args = {"--vanish-at", c.step};
    if (!c.program)
        args.insert(args.end(), {"--latency", "50"});
    if (c.program) {
        args.insert(args.end(), {"--firmware", "10A2"});
        home.WriteFile("update/varro/varro24_10a5.hex", FirmwareImage(0x10A5));
    }
    StartModem(args);
    work.WriteFile("line.pro",
                   "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n"
                   "[A]ID=1234\r\n[A]CH=F\r\n[A]RO=10\r\n");
    std::vector<std::string> run = {"/F" + (work / "line.pro").string(), "/P" + Link()};
    if (c.program)
        run.push_back("/Z");
    // The simulator removes its link as it goes away: the moment the device vanished.
    std::atomic<bool> running{true};
    std::optional<std::chrono::steady_clock::time_point> vanished;
    std::thread watch([&] {
        while (running && fs::exists(Link()))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (running)
            vanished = std::chrono::steady_clock::now();
    });
    SProcessResult r = Korvane(run);
    const auto ended = std::chrono::steady_clock::now();
    running = false;
    watch.join();
    ASSERT_TRUE(vanished.has_value()) << "the simulator never reached " << c.step << "\n" << r.err;
    EXPECT_LT(ended - *vanished, std::chrono::seconds(5));
    EXPECT_NE(r.exitStatus, 0) << r.err;
    const std::string code = ReturnCodeFile();
    EXPECT_FALSE(code.empty());
    EXPECT_NE(code, "0\r\n");
    EXPECT_NE(r.err.find("Write Parameters...Failed"), std::string::npos) << r.err;
    const std::string csv = home.ReadFile("results.csv");
    ASSERT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1) << csv;
    EXPECT_EQ(csv.find(",Write Parameters...Complete,"), std::string::npos) << csv;
}

const SVanishCase kVanishCases[] = {
    {"EnteringCommandMode", "escape", false},
    {"FirmwareVersionQuery", "at:VR", false},
    {"AParameter", "at:CH", false},
    {"SavingWithATWR", "at:WR", false},
    {"FirstBootloaderPage", "page:0", true},
    {"ALaterBootloaderPage", "page:9", true},
    {"RebootAfterProgramming", "reboot", true},
};

INSTANTIATE_TEST_SUITE_P(Steps, ConfigurationRunVanish, ::testing::ValuesIn(kVanishCases),
                         [](const auto& step) { return std::string(step.param.name); });

}  // namespace
