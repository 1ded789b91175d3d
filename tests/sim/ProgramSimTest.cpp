// FlashProgram::ProgramModem against the simulated bootloaders on a pty (a "sim:" port for the
// break): each generation and the Ember menu, the image in flash, every failure code.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "BootHost.h"
#include "SimFixture.h"
#include "app/TesmarApp.h"
#include "firmware/FlashProgram.h"
#include "support/CaseName.h"
#include "support/RunProcess.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using Memory = std::map<std::uint32_t, ByteString>;

// The page size both the simulated bootloader and ProgramModem use. The version word is stored
// high byte first and read back through ATVR as "10C3".
constexpr std::uint16_t kPage = 64;
constexpr std::uint16_t kVersion = 0x10C3;

// Pages 0, 1 and 4 hold firmware, 2 and 3 are holes; the version word sits at 0x10.
Memory FirmwareMemory() {
    // 100 bytes at 0 fill page 0 and part of page 1 (bytes 64..99). 10 bytes at 0x100 land at the
    // start of page 4.
    ByteString low = SomeBytes(100, 31);
    low[0x10] = kVersion >> 8;
    low[0x11] = kVersion & 0xFF;
    return {{0x000, low}, {0x100, SomeBytes(10, 32)}};
}

// The pages a memory map makes, 0xFF where it has nothing; with every page from 0 to the
// highest when the protocol sends holes too.
sim::CSimFlash::Pages PagesOf(const Memory& memory, std::uint16_t size, bool everyPage) {
    // Each byte goes to page address/size at offset address%size, and the page is first filled
    // with 0xFF. For example, the byte at 0x100 with size 64 goes to page 4, offset 0. With
    // everyPage set, every page number below the highest one present is added as all 0xFF.
    // Resizing an existing page leaves its bytes alone, so for FirmwareMemory this adds only pages
    // 2 and 3.
    sim::CSimFlash::Pages pages;
    for (const auto& [start, bytes] : memory)
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            ByteString& page = pages[static_cast<std::uint32_t>((start + i) / size)];
            page.resize(size, 0xFF);
            page[(start + i) % size] = bytes[i];
        }
    if (everyPage && !pages.empty())
        for (std::uint32_t k = 0; k < pages.rbegin()->first; ++k)
            pages[k].resize(size, 0xFF);
    return pages;
}

enum class FileFormat { IntelHex, SRecord, Binary };

// The firmware file, written by srec_cat (Debian's srecord) from one binary per chunk.
std::filesystem::path WriteFirmware(const CTempFolder& folder, const Memory& memory,
                                    FileFormat format) {
    // Each chunk becomes its own binary file. srec_cat gets it as "file -binary -offset start",
    // and the output name and type are appended last. A failing srec_cat is reported through
    // EXPECT, but the path is still returned.
    std::vector<std::string> args;
    int n = 0;
    for (const auto& [start, bytes] : memory) {
        const std::string chunk = (folder / ("chunk" + std::to_string(n++) + ".bin")).string();
        std::ofstream(chunk, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        args.insert(args.end(), {chunk, "-binary", "-offset", std::to_string(start)});
    }
    const char* name = format == FileFormat::IntelHex  ? "fw.hex"
                       : format == FileFormat::SRecord ? "fw.srec"
                                                       : "fw.ebl";
    const char* type = format == FileFormat::IntelHex  ? "-intel"
                       : format == FileFormat::SRecord ? "-motorola"
                                                       : "-binary";
    args.insert(args.end(), {"-o", (folder / name).string(), type});
    const SProcessResult result = RunProcess("/usr/bin/srec_cat", args);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return folder / name;
}

// What the programmer hands its progress callback.
class CProgress {
  public:
    // The lambda keeps a pointer to this object, so the object must outlive every call the
    // programmer makes. A nonzero show flag records the text as a status, empty text included.
    // Otherwise non-empty text is a log line and empty text is dropped. The mutex keeps the lists
    // consistent between callback calls and the test's reads.
    FlashProgram::ProgressCallback Callback() {
        return [this](const std::string& text, int, int, int show) {
            std::lock_guard lock(mutex_);
            if (show)
                statuses_.push_back(text);
            else if (!text.empty())
                logs_.push_back(text);
        };
    }
    std::vector<std::string> Logs() const {
        std::lock_guard lock(mutex_);
        return logs_;
    }
    std::vector<std::string> Statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> logs_;
    std::vector<std::string> statuses_;
};

// The log lines of a clean run that switched to 115200. When the rate stays at 38400, the second
// line is absent.
const std::vector<std::string> kGoodLogs = {
    "\r\nEntered programming mode", "Loading firmware at 115200U\r\n",
    "\r\nProgramming complete.\r\nVerifying Flash.", "\r\nChecksum.. OK\r\nProgramming complete"};

// Fast timing plus a 1001-style bootloader with 64-byte pages, 256 of them, and the given identity
// and CRC mode.
SSimConfig OwnConfig(const std::string& identity, bool crcMode) {
    SSimConfig config = FastConfig();
    config.boot.identity = identity;
    config.boot.crcMode = crcMode;
    config.boot.pageSize = kPage;
    config.boot.pageCount = 256;
    return config;
}

class ProgramSim : public ::testing::Test {
  protected:
    // Tests set altBaudCommand, noBaudChange and noHardwareCheck on the shared app object, so the
    // flags are cleared before and after each test.
    void SetUp() override { TheApp().ResetFlags(); }
    void TearDown() override {
        TheApp().ResetFlags();
        if (HasFailure() && modem)
            std::cerr << "modem log:\n" << modem->Record().Describe();
    }

    // The order matters: the modem, then a link over it, then the caller opened on the link's port
    // at 9600, then the program attached to that caller with this fixture's progress callback.
    // Calling Start again replaces the modem and link, so an earlier link is closed and reset
    // first, as the checksum loop does.
    void Start(const SSimConfig& config, SimTransport transport = SimTransport::Pty) {
        modem = std::make_shared<CSimModem>(config);
        link = std::make_unique<CSimLink>(modem, transport);
        caller.SetPortName(link->PortName());
        caller.SetBaudRate(9600);
        ASSERT_TRUE(caller.Open());
        caller.SetGuardTimes(100, 50, '+');
        program.AttachRadio(caller);
        program.SetProgressCallback(progress.Callback());
    }

    // The version the running application reports, asked at its 9600 baud.
    std::string RunningVersion() {
        // Waits until the last mode change is to transparent, meaning the new image is running.
        // Programming can leave the port at another rate, so the port is set back to 9600 before
        // the escape. The result is empty if command mode is not reached.
        EXPECT_TRUE(modem->Record().WaitUntil(
            [](const CSimRecord::SView& v) {
                return !v.events.empty() && v.events.back().kind == SimEventKind::ModeChanged &&
                       v.events.back().detail == "transparent";
            },
            kWait));
        caller.SetBaudRate(9600);
        caller.ApplyPortSettings();
        std::string version;
        if (caller.EnterCommandMode(false))
            caller.QueryCommand("ATVR\r", version);
        return version;
    }

    // host collects the messages shown during a run (read back with host.Messages()), and scope is
    // declared right after it so it is built with host in place.
    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder folder;
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CSimLink> link;
    CRadio caller;
    FlashProgram program;
    CProgress progress;
};

// The level passed to ProgramModem is the type followed by the revision: 24 and 0 give "240", 24
// and -1 give "24-1", 0 and 3 give "30".
struct SGenerationCase {
    const char* name;
    const char* identity;
    bool crcMode;
    std::uint8_t type;
    std::int8_t revision;
    const char* level;
    bool everyPage;  // the new protocol sends the holes as well
    FileFormat format;
};

// everyPage is set for both 1001 rows and for "234 CRC"; the other rows expect only the pages that
// hold firmware.
const SGenerationCase kGenerations[] = {
    {"1001", "1001", false, 24, 0, "240", true, FileFormat::IntelHex},
    {"1001 CRC", "1001", true, 24, 0, "240", true, FileFormat::SRecord},
    {"234 old protocol", "234", false, 24, 0, "240", false, FileFormat::IntelHex},
    {"234 CRC", "234", true, 24, -1, "24-1", true, FileFormat::SRecord},
    {"100A first generation", "100A", false, 24, 0, "240", false, FileFormat::IntelHex},
    {"100B type 0 revision 3", "100B", false, 0, 3, "30", false, FileFormat::SRecord},
};

class ProgramGeneration : public ProgramSim,
                          public ::testing::WithParamInterface<SGenerationCase> {};

TEST_P(ProgramGeneration, ImageEndsUpInFlashAndRuns) {
    const SGenerationCase& c = GetParam();
    SSimConfig config = OwnConfig(c.identity, c.crcMode);
    config.boot.hardwareType = c.type;
    config.boot.hardwareRevision = c.revision;
    Start(config);
    const Memory memory = FirmwareMemory();
    const auto file = WriteFirmware(folder, memory, c.format);

    // The last two arguments are false and the page size, the same in every test here.
    EXPECT_EQ(program.ProgramModem(file, c.level, false, kPage), kFlashOk);
    EXPECT_EQ(progress.Logs(), kGoodLogs);
    EXPECT_EQ(progress.Statuses(),
              (std::vector<std::string>{"", "Initializing Modem", "Programming Modem"}));
    EXPECT_EQ(modem->FlashPages(), PagesOf(memory, kPage, c.everyPage));
    EXPECT_EQ(modem->FlashVersion(), kVersion);
    EXPECT_EQ(RunningVersion(), "10C3");
}

INSTANTIATE_TEST_SUITE_P(Generations, ProgramGeneration, ::testing::ValuesIn(kGenerations),
                         SNamedCase());

// No AT%P on this modem: the programmer resets it with ATFR and holds the break.
TEST_F(ProgramSim, EntryBySoftwareResetUnderBreak) {
    SSimConfig config = OwnConfig("1001", true);
    config.boot.percentPEntry = false;
    // Uses the in-process transport instead of a pty. The second recorded mode change must be the
    // break at power-on that took the modem to its bootloader.
    Start(config, SimTransport::InProcess);
    const Memory memory = FirmwareMemory();
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, memory, FileFormat::IntelHex), "240",
                                   false, kPage),
              kFlashOk);
    EXPECT_EQ(progress.Logs(), kGoodLogs);
    EXPECT_EQ(modem->FlashPages(), PagesOf(memory, kPage, true));
    const std::vector<SSimEvent> modes = modem->Record().Events(SimEventKind::ModeChanged);
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes[1].text, "break at power-on");
    EXPECT_EQ(modes[1].detail, "bootloader");
    EXPECT_EQ(RunningVersion(), "10C3");
}

// The Modem Configuration tab's way when the modem no longer answers AT commands.
TEST_F(ProgramSim, BootloaderAlreadyRunning) {
    Start(OwnConfig("1001", true));
    ASSERT_TRUE(modem->EnterBootloader());
    EXPECT_TRUE(program.IsBootloaderActive());
    // With the application marked as not running and command mode not needed, no AT command may
    // reach the modem; the check below confirms none did.
    program.SetAppRunning(false);
    program.SetNeedCommandMode(false);
    const Memory memory = FirmwareMemory();
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, memory, FileFormat::SRecord), "240", false,
                                   kPage),
              kFlashOk);
    EXPECT_EQ(progress.Logs(), kGoodLogs);
    EXPECT_EQ(modem->FlashPages(), PagesOf(memory, kPage, true));
    // "AT\r" found it: the carriage return was answered with "U".
    const std::vector<SSimEvent> steps = modem->Record().Events(SimEventKind::BootCommand);
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
                            [](const SSimEvent& e) { return e.text == "CR" && e.reply == "55"; }));
    EXPECT_EQ(modem->Record().EventCount(SimEventKind::AtCommand), 0u);
    EXPECT_EQ(RunningVersion(), "10C3");
}

struct SRateCase {
    const char* name;
    bool altBaudCommand;  // the /U switch
    bool noBaudChange;    // the /BC switch
    char deviceCommand;
    std::uint32_t programmingBaud;
};

// 115200 is used only when the command the switches ask for (R, or X with /U) is the one the
// device offers. A mismatch, or /BC, leaves programming at 38400.
const SRateCase kRates[] = {
    {"R asked and offered", false, false, 'R', 115200},
    {"X asked and offered", true, false, 'X', 115200},
    {"X asked, R offered", true, false, 'R', 38400},
    {"R asked, X offered", false, false, 'X', 38400},
    {"no rate change asked", false, true, 'R', 38400},
};

class ProgramRate : public ProgramSim, public ::testing::WithParamInterface<SRateCase> {};

TEST_P(ProgramRate, PagesGoAtTheRateAgreed) {
    const SRateCase& c = GetParam();
    SSimConfig config = OwnConfig("1001", false);
    config.boot.rateCommand = c.deviceCommand;
    Start(config);
    TheApp().altBaudCommand = c.altBaudCommand;
    TheApp().noBaudChange = c.noBaudChange;
    const Memory memory = FirmwareMemory();
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, memory, FileFormat::IntelHex), "240",
                                   false, kPage),
              kFlashOk);
    std::vector<std::string> logs = kGoodLogs;
    // At 38400 the "Loading firmware at 115200U" line is not logged, so it is removed from the
    // expected logs.
    if (c.programmingBaud == 38400)
        logs.erase(logs.begin() + 1);
    EXPECT_EQ(progress.Logs(), logs);
    // The port must be left at the rate actually agreed. The record must show a switch to 115200
    // exactly when that rate was used.
    EXPECT_EQ(program.Radio().Port().BaudRate(), c.programmingBaud);
    EXPECT_EQ(modem->FlashPages(), PagesOf(memory, kPage, true));
    const std::vector<SSimEvent> steps = modem->Record().Events(SimEventKind::BootCommand);
    const bool rateChanged = std::any_of(steps.begin(), steps.end(), [](const SSimEvent& e) {
        return e.text == "rate" && e.detail == "115200 baud";
    });
    EXPECT_EQ(rateChanged, c.programmingBaud == 115200);
}

INSTANTIATE_TEST_SUITE_P(Rates, ProgramRate, ::testing::ValuesIn(kRates), SNamedCase());

TEST_F(ProgramSim, NoCommandModeAndNoBootloader) {
    SSimConfig config = OwnConfig("1001", false);
    // Without an escape sequence the programmer cannot reach command mode or a bootloader. The
    // modem is left running in transparent mode.
    config.escapeSequence = false;
    Start(config);
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, FirmwareMemory(), FileFormat::IntelHex),
                                   "240", false, kPage),
              kFlashLostBootloader);
    EXPECT_EQ(
        progress.Logs(),
        (std::vector<std::string>{"\r\nUnable to program radio. Boot loader not responding."}));
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
}

class ProgramEmber : public ProgramSim, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramEmber, MenuTakesTheImageByXmodem) {
    SSimConfig config = FastConfig();
    // Runs both with and without pacing. The level is "251", pages are 128 bytes, and the version
    // bytes 2B 07 at 0x10 come back as "2B07".
    config.boot.kind = SimBootloaderKind::Ember;
    config.pacing = GetParam();
    Start(config);
    // 300 bytes: three XMODEM blocks, the last one filled with 0xFF by the page image.
    ByteString image = SomeBytes(300, 41);
    image[0x10] = 0x2B;
    image[0x11] = 0x07;
    const Memory memory{{0, image}};
    const auto file = WriteFirmware(folder, memory, FileFormat::Binary);

    EXPECT_EQ(program.ProgramModem(file, "251", false, 128), kFlashOk);
    EXPECT_EQ(modem->FlashPages(), PagesOf(memory, 128, true));
    EXPECT_EQ(progress.Statuses(),
              (std::vector<std::string>{"", "Entered programming mode", "Programming Modem",
                                        "Waiting for module to reset"}));
    EXPECT_EQ(RunningVersion(), "2B07");
}

INSTANTIATE_TEST_SUITE_P(Pacing, ProgramEmber, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "Paced" : "Unpaced"; });

// Pages the file leaves out between others go as blocks of 0xFF.
TEST_F(ProgramSim, EmberBlocksForTheHoles) {
    SSimConfig config = FastConfig();
    config.boot.kind = SimBootloaderKind::Ember;
    Start(config);
    // With 128-byte pages the second chunk at 0x200 lands in page 4, so pages 1 to 3 are filled in
    // and five pages reach flash.
    const Memory memory{{0x000, SomeBytes(100, 51)}, {0x200, SomeBytes(10, 52)}};
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, memory, FileFormat::IntelHex), "251",
                                   false, 128),
              kFlashOk);
    EXPECT_EQ(modem->FlashPages(), PagesOf(memory, 128, true));
    EXPECT_EQ(modem->FlashPages().size(), 5u);
}

// The descriptor's checksum settings: the programmer patches the image so that the modem's
// own check on "C" (32-bit little-endian words of the range adding up to 0) passes.
TEST_F(ProgramSim, ImageChecksumPatchPassesTheModemsCheck) {
    // Each pass starts its own modem and its own CProgress, so logs do not carry over. A patch
    // width of 0 leaves the image unpatched, and the modem's check must then fail.
    for (bool patch : {true, false}) {
        SCOPED_TRACE(patch ? "patched" : "not patched");
        SSimConfig config = OwnConfig("1001", true);
        config.boot.imageCheck = SSimImageCheck{0x00, 0x3C, 4};
        Start(config);
        CProgress logs;
        program.SetProgressCallback(logs.Callback());
        // The range and the patch lie within page 0 (end + width = 0x40).
        program.SetChecksumPatch(0x00, 0x3C, 0x38, patch ? 4 : 0);
        EXPECT_EQ(
            program.ProgramModem(WriteFirmware(folder, FirmwareMemory(), FileFormat::IntelHex),
                                 "240", false, kPage),
            patch ? kFlashOk : kFlashBootloaderError);
        // The 0x3C bytes from address 0 make 15 little-endian 32-bit words. Their sum wraps to
        // zero only when the patch was written.
        const std::vector<std::uint8_t> range = modem->ReadFlash(0x00, 0x3C);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < range.size(); i += 4)
            sum += range[i] | range[i + 1] << 8 | range[i + 2] << 16 |
                   static_cast<std::uint32_t>(range[i + 3]) << 24;
        EXPECT_EQ(sum == 0, patch);
        EXPECT_EQ(logs.Logs().back(),
                  patch ? kGoodLogs.back() : "\r\nFailed checksum..unable to program module");
        // Closes the port and drops the link before the next pass's Start replaces them.
        caller.Close();
        link.reset();
    }
}

// A checksum range that no single page holds (here the whole image, as firmware files carry
// it with their own checksum words in place): no patch, the image goes to flash as it is and
// passes the modem's own check.
TEST_F(ProgramSim, ChecksumRangeOverSeveralPagesIsProgrammedAsItIs) {
    // Four 64-byte pages. The loop adds the 16-bit little-endian words at 0 through 252, and the
    // last word is set to their negation, so all 128 words sum to 0 mod 65536. For example, a
    // partial sum of 0x1234 gives 0xEDCC, stored as CC then ED.
    ByteString image = SomeBytes(4 * kPage, 61);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i + 2 < image.size(); i += 2)
        sum = static_cast<std::uint16_t>(sum + (image[i] | image[i + 1] << 8));
    const std::uint16_t last = static_cast<std::uint16_t>(0u - sum);
    image[image.size() - 2] = last & 0xFF;
    image[image.size() - 1] = last >> 8;
    const Memory memory{{0x000, image}};

    SSimConfig config = OwnConfig("1001", true);
    config.boot.imageCheck = SSimImageCheck{0x00, 4 * kPage, 2};
    Start(config);
    CProgress logs;
    program.SetProgressCallback(logs.Callback());
    // The range ends at 4*64-3 = 0xFD and the patch sits at 0xFE with width 2. The range spans all
    // four pages, so the patch is skipped with a log line, no message is shown, and the unchanged
    // image still passes.
    program.SetChecksumPatch(0x00, 4 * kPage - 3, 4 * kPage - 2, 2);
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, memory, FileFormat::IntelHex), "240",
                                   false, kPage),
              kFlashOk);
    EXPECT_EQ(modem->FlashPages(), PagesOf(memory, kPage, true));
    const std::vector<std::string> seen = logs.Logs();
    EXPECT_NE(std::find(seen.begin(), seen.end(),
                        "\r\nChecksum patch skipped: no page of the firmware image holds the "
                        "range 0-FD; the image is used as it is"),
              seen.end());
    EXPECT_EQ(seen.back(), kGoodLogs.back());
    EXPECT_TRUE(host.Messages().empty());
}

struct SPageFaultCase {
    const char* name;
    SimPageFault fault;
    int count;
    int result;
    std::vector<std::string> logs;
};

const std::string kResend = "\r\nPage program failure\r\n Reprogramming page";

// Up to four page program failures are resent, each with a resend log line, and a fifth ends with
// kFlashPageVerify. Checksum errors are resent without logging, and a fifth gives
// kFlashChecksumError. One unanswered page gives kFlashLostBootloader.
const SPageFaultCase kPageFaults[] = {
    {"four program failures are resent",
     SimPageFault::ProgramFailure,
     4,
     kFlashOk,
     {"\r\nEntered programming mode", "Loading firmware at 115200U\r\n", kResend, kResend, kResend,
      kResend, "\r\nProgramming complete.\r\nVerifying Flash.",
      "\r\nChecksum.. OK\r\nProgramming complete"}},
    {"the fifth program failure ends the run",
     SimPageFault::ProgramFailure,
     5,
     kFlashPageVerify,
     {"\r\nEntered programming mode", "Loading firmware at 115200U\r\n", kResend, kResend, kResend,
      kResend, "\r\nPage program failure\r\nExceeded number of retries."}},
    {"four checksum errors are resent silently", SimPageFault::ChecksumError, 4, kFlashOk,
     kGoodLogs},
    {"the fifth checksum error ends the run",
     SimPageFault::ChecksumError,
     5,
     kFlashChecksumError,
     {"\r\nEntered programming mode", "Loading firmware at 115200U\r\n", "\r\nChecksum error"}},
    {"no reply to a page",
     SimPageFault::NoReply,
     1,
     kFlashLostBootloader,
     {"\r\nEntered programming mode", "Loading firmware at 115200U\r\n",
      "\r\nLost Communications with modem"}},
};

class ProgramPageFault : public ProgramSim, public ::testing::WithParamInterface<SPageFaultCase> {};

TEST_P(ProgramPageFault, ResultAndLogs) {
    const SPageFaultCase& c = GetParam();
    Start(OwnConfig("1001", true));
    // The next count pages sent get the given fault.
    modem->FailNextPages(c.fault, c.count);
    const Memory memory = FirmwareMemory();
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, memory, FileFormat::IntelHex), "240",
                                   false, kPage),
              c.result);
    EXPECT_EQ(progress.Logs(), c.logs);
    if (c.result == kFlashOk) {
        EXPECT_EQ(modem->FlashPages(), PagesOf(memory, kPage, true));
    } else {
        EXPECT_EQ(modem->Mode(), SimMode::Bootloader);  // no whole image: it stays there
        EXPECT_FALSE(modem->ApplicationValid());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramPageFault, ::testing::ValuesIn(kPageFaults), SNamedCase());

TEST_F(ProgramSim, SilentBootloaderIsLostCommunication) {
    Start(OwnConfig("1001", false));
    // The log text here ("Lost communications with module") differs from the one for an unanswered
    // page ("Lost Communications with modem").
    modem->SilenceBootloader(true);
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, FirmwareMemory(), FileFormat::IntelHex),
                                   "240", false, kPage),
              kFlashLostBootloader);
    EXPECT_EQ(progress.Logs(), (std::vector<std::string>{"\r\nLost communications with module"}));
    EXPECT_EQ(modem->Mode(), SimMode::Bootloader);
}

TEST_F(ProgramSim, IncompatibleHardwareLevelIsRefused) {
    SSimConfig config = OwnConfig("1001", false);
    config.boot.hardwareType = 31;  // identifier "310"
    Start(config);
    const std::string text =
        "\r\nUnable to program module.\r\nIncompatible function set selected for current module.";
    // The refusal is shown as a status, and as one message with caption "ERROR", before anything
    // is erased.
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, FirmwareMemory(), FileFormat::IntelHex),
                                   "240", false, kPage),
              kFlashIncompatible);
    EXPECT_EQ(progress.Statuses(), (std::vector<std::string>{"", text}));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, text);
    EXPECT_EQ(host.Messages()[0].caption, "ERROR");
    // Nothing was erased: the old image still runs after a reset.
    EXPECT_TRUE(modem->ApplicationValid());
    modem->Reset();
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
}

TEST_F(ProgramSim, HardwareCheckSwitchedOff) {
    SSimConfig config = OwnConfig("1001", false);
    config.boot.hardwareType = 31;
    Start(config);
    // The same mismatched type as the test above is let through once the hardware check is
    // switched off, and no message is shown.
    TheApp().noHardwareCheck = 1;
    const Memory memory = FirmwareMemory();
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, memory, FileFormat::IntelHex), "240",
                                   false, kPage),
              kFlashOk);
    EXPECT_EQ(modem->FlashPages(), PagesOf(memory, kPage, true));
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(ProgramSim, FailedImageCheck) {
    Start(OwnConfig("1001", true));
    // Pages are taken, but the final check fails, so the result is a bootloader error and the
    // modem stays in its bootloader.
    modem->FailNextImageCheck();
    EXPECT_EQ(program.ProgramModem(WriteFirmware(folder, FirmwareMemory(), FileFormat::IntelHex),
                                   "240", false, kPage),
              kFlashBootloaderError);
    EXPECT_EQ(progress.Logs().back(), "\r\nFailed checksum..unable to program module");
    EXPECT_EQ(modem->Mode(), SimMode::Bootloader);
}

struct SBlockFaultCase {
    const char* name;
    SimBlockFault fault;
    int count;
    int result;
};

// Nine NAKs are resent and the run succeeds; the tenth ends it with kFlashPageVerify. A single
// cancel gives a bootloader error. 200 bytes make two 128-byte blocks.
const SBlockFaultCase kBlockFaults[] = {
    {"nine NAKs are resent", SimBlockFault::Nak, 9, kFlashOk},
    {"the tenth NAK ends the run", SimBlockFault::Nak, 10, kFlashPageVerify},
    {"a cancel", SimBlockFault::Cancel, 1, kFlashBootloaderError},
};

class ProgramBlockFault : public ProgramSim,
                          public ::testing::WithParamInterface<SBlockFaultCase> {};

TEST_P(ProgramBlockFault, Result) {
    const SBlockFaultCase& c = GetParam();
    SSimConfig config = FastConfig();
    config.boot.kind = SimBootloaderKind::Ember;
    Start(config);
    modem->FailNextBlocks(c.fault, c.count);
    const Memory memory{{0, SomeBytes(200, 43)}};
    EXPECT_EQ(
        program.ProgramModem(WriteFirmware(folder, memory, FileFormat::Binary), "251", false, 128),
        c.result);
    if (c.result == kFlashOk) {
        EXPECT_EQ(modem->FlashPages(), PagesOf(memory, 128, true));
    } else {
        // No block was taken: the old image is still whole.
        EXPECT_TRUE(modem->ApplicationValid());
        // The flash version must still be the one the modem held before the run.
        EXPECT_EQ(modem->FlashVersion(), 0x10A5);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ProgramBlockFault, ::testing::ValuesIn(kBlockFaults),
                         SNamedCase());

}  // namespace
