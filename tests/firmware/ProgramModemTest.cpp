// Programming through the modem's own bootloader against a device that answers as each
// generation does: entry, identity and hardware queries, rates, both page protocols, CRC
// mode, resends, and every failure with its result code and log text.
#include "OwnBootloaderDevice.h"
#include "ProgramFixture.h"

namespace {

class ProgramModem : public ProgramFixture {};

// Pages 0, 1 and 4 hold firmware; 2 and 3 are holes.
const Memory kMemory = {{0x00, RandomBytes(100, 21)}, {0x100, RandomBytes(10, 22)}};
// With 64-byte pages, bytes 0-99 fall in pages 0 and 1, and the 10 bytes at 0x100 = 256 fall in
// page 256/64 = 4.
constexpr std::uint16_t kPage = 64;

// The logs of a full successful run, in order.
const std::vector<std::string> kGoodLogs = {
    "\r\nEntered programming mode", "Loading firmware at 115200U\r\n",
    "\r\nProgramming complete.\r\nVerifying Flash.", "\r\nChecksum.. OK\r\nProgramming complete"};

// Each case builds its own device and caller instead of using the fixture's. That way every
// generation starts fresh in data mode at 9600.
TEST_F(ProgramModem, EveryGeneration) {
    struct Case {
        const char* name;
        std::string identity;
        std::uint8_t mode;
        Bytes hardwareReply;
        std::string level;
        // With `everyPage`, the new-protocol cases expect pages 0 to 4, five in all, while the old
        // protocol expects only 0, 1 and 4.
        bool everyPage;  // new protocol: pages 0 ... highest; old: the file's pages
    } cases[] = {
        {"1001 with CRC pages", "1001U", 0x01, {}, "240", true},
        {"1001 without CRC: new protocol all the same", "1001U", 'U', {}, "240", true},
        {"1001 with a mode above 127: no CRC", "1001U", 0x80, {}, "240", true},
        {"234: old protocol", "234U", 'U', {}, "240", false},
        {"234 in CRC mode: new protocol", "234U", 0x05, {}, "240", true},
        {"100A: old protocol, two's-complement checksums", "100A", 'U', {0x00, 24}, "240", false},
        {"100B with a level in the first byte", "100B", 'U', {0x35, 0x00}, "30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SOwnBootloaderConfig config;
        config.identity = c.identity;
        config.modeReply = c.mode;
        config.hardwareReply = c.hardwareReply;
        config.pageSize = kPage;
        COwnBootloaderDevice device(config);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(9600);
        ASSERT_TRUE(callerRadio.Open());
        callerRadio.SetGuardTimes(100, 50, '+');
        FlashProgram run;
        CProgressLog log;
        run.AttachRadio(callerRadio);
        run.SetProgressCallback(log.Callback());

        // The arguments are the firmware path, the hardware level, whether the file is enciphered,
        // and the page size.
        EXPECT_EQ(run.ProgramModem(Firmware(kMemory), c.level, false, kPage), kFlashOk);
        const auto expected = PagesOf(kMemory, kPage, c.everyPage);
        EXPECT_EQ(device.Flash(), expected);
        std::vector<std::uint32_t> order;
        for (const auto& [number, page] : expected)
            order.push_back(number);
        EXPECT_EQ(device.PagesInOrder(), order);
        EXPECT_EQ(device.BadPackets(), 0);
        // "B" is sent twice, around "V". After "R", "I" and "L`, one "P" goes out per page, then
        // "F" and "C".
        EXPECT_EQ(device.Commands(), "BVBRIL" + std::string(order.size(), 'P') + "FC");
        // The "+++" escape is counted in data mode and never forms a line, so only `ATSL` and
        // `AT%P` are recorded.
        EXPECT_EQ(device.AtLines(),
                  (std::vector<std::string>{
                      "ATSL", "AT%P" + COwnBootloaderDevice::AccessCodeFor("4093A1B2")}));
        EXPECT_EQ(device.NoiseBytes(), 0u);  // every byte went out at the device's rate
        // The caller ends at the rate named by the default "115200U" reply.
        EXPECT_EQ(run.Radio().Port().BaudRate(), 115200u);
        EXPECT_EQ(log.Logs(), kGoodLogs);
        EXPECT_EQ(log.Statuses(),
                  (std::vector<std::string>{"", "Initializing Modem", "Programming Modem"}));
        // Initialisation uses a fixed range of 400, while programming uses one step per page.
        EXPECT_EQ(log.RangeOf("Initializing Modem"), 400);
        EXPECT_EQ(log.RangeOf("Programming Modem"), static_cast<int>(order.size()));
        EXPECT_EQ(log.StepsAfter("Programming Modem"), static_cast<int>(order.size()));
    }
}

// Tests the bootloader entry on its own: whether command mode is needed, whether the application
// runs, and whether the /R flag sends the fixed code. Each case checks the AT lines sent and
// whether the device ended in its bootloader.
TEST_F(ProgramModem, EnterBootloader) {
    const std::string code = COwnBootloaderDevice::AccessCodeFor("4093A1B2");
    struct Case {
        const char* name;
        SOwnBootloaderConfig config;
        std::uint32_t callerRate;
        bool needCommandMode;
        bool appRunning;
        bool flagR;
        int result;
        std::vector<std::string> atLines;
        bool inBootloader;
    } cases[] = {
        {"access code taken", {}, 9600, true, true, false, kFlashOk, {"ATSL", "AT%P" + code}, true},
        {"/R sends the fixed code",
         {},
         9600,
         true,
         true,
         true,
         kFlashOk,
         {"ATSL", "AT%P3B7E"},
         true},
        {"code refused: software reset with break",
         {.acceptAccessCode = false},
         9600,
         true,
         true,
         false,
         kFlashOk,
         {"ATSL", "AT%P" + code, "ATFR"},
         true},
        {"code and reset refused",
         {.acceptAccessCode = false, .resetOnFr = false},
         9600,
         true,
         true,
         false,
         kFlashNoBootloader,
         {"ATSL", "AT%P" + code, "ATFR", "ATCN"},
         false},
        {"no serial number",
         {.serialLow = ""},
         9600,
         true,
         true,
         false,
         kFlashNoCommandMode,
         {"ATSL", "ATCN"},
         false},
        {"already in command mode: AT then OK",
         {.startInCommandMode = true},
         9600,
         false,
         true,
         false,
         kFlashOk,
         {"AT", "ATSL", "AT%P" + code},
         true},
        {"the application is not running", {}, 9600, true, false, false, kFlashOk, {}, false},
        {"a bootloader answers U to AT: nothing else is sent",
         {.startInBootloader = true, .answerUnknownWithU = true},
         38400,
         false,
         true,
         false,
         kFlashOk,
         {},
         true},
        {"no command mode",
         {.startInBootloader = true, .silent = true},
         9600,
         true,
         true,
         false,
         kFlashNoCommandMode,
         {},
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture resets flags only at setup and teardown, so the flag is set again for every
        // case.
        TheApp().programFlagR = c.flagR;
        COwnBootloaderDevice device(c.config);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(c.callerRate);
        ASSERT_TRUE(callerRadio.Open());
        callerRadio.SetGuardTimes(100, 50, '+');
        FlashProgram run;
        run.AttachRadio(callerRadio);
        run.SetNeedCommandMode(c.needCommandMode);
        run.SetAppRunning(c.appRunning);
        EXPECT_EQ(run.EnterBootloader(), c.result);
        EXPECT_EQ(device.AtLines(), c.atLines);
        EXPECT_EQ(device.InBootloader(), c.inBootloader);
    }
}

// The device sits in a silent bootloader and the caller starts at the bootloader's 38400 without
// command mode, so nothing ever answers.
TEST_F(ProgramModem, NoBootloaderAnswersTheEntry) {
    // AT gets no answer and no bootloader gives an identity: 576.
    COwnBootloaderDevice device({.startInBootloader = true, .silent = true});
    Attach(device, 38400);
    program.SetNeedCommandMode(false);
    EXPECT_EQ(program.EnterBootloader(), kFlashNoBootloader);
    EXPECT_EQ(program.Radio().Port().BaudRate(), 115200u);  // the Ember probe leaves it there
}

// The default reply gives level "240". "250" is refused unless `noHardwareCheck` is set, and "No
// Hardware Level Needed" skips the check. Each case has its own scripted host, so the message
// count belongs to that case alone.
TEST_F(ProgramModem, HardwareLevelCheck) {
    struct Case {
        const char* level;
        bool noHardwareCheck;
        int result;
    } cases[] = {{"250", false, kFlashIncompatible},
                 {"250", true, kFlashOk},
                 {"No Hardware Level Needed", false, kFlashOk},
                 {"240", false, kFlashOk}};
    const std::string text =
        "\r\nUnable to program module.\r\nIncompatible function set selected for current module.";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + (c.noHardwareCheck ? " unchecked" : ""));
        // This global flag outlives the case, so each case sets it.
        TheApp().noHardwareCheck = c.noHardwareCheck;
        COwnBootloaderDevice device({.startInBootloader = true});
        CScriptedHost runHost;
        CHostScope runScope(runHost);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(38400);
        ASSERT_TRUE(callerRadio.Open());
        FlashProgram run;
        CProgressLog log;
        run.AttachRadio(callerRadio);
        run.SetProgressCallback(log.Callback());
        run.SetNeedCommandMode(false);
        run.SetAppRunning(false);
        EXPECT_EQ(run.ProgramModem(Firmware({{0, {1, 2, 3}}}), c.level, false, kPage), c.result);
        if (c.result == kFlashIncompatible) {
            ASSERT_EQ(runHost.Messages().size(), 1u);
            EXPECT_EQ(runHost.Messages()[0].text, text);
            EXPECT_EQ(runHost.Messages()[0].caption, "ERROR");
            EXPECT_EQ(log.Statuses().back(), text);
            // A refused level stops the run before any initialisation, mode or page command, or
            // the "F" and "C" checks.
            EXPECT_EQ(device.Commands().find_first_of("ILPFC"), std::string::npos);
        } else {
            EXPECT_TRUE(runHost.Messages().empty());
            // The three bytes at address 0 make a single page.
            EXPECT_EQ(device.Flash().size(), 1u);
        }
    }
}

// A single page is sent, and the device fails its first attempts as configured. Four failures of
// one kind are resent and the fifth ends the run, with each kind counted apart. With 4 and 4, 9
// packets arrive: 1-4 get 0x13, 5-8 get 0x12, and the 9th succeeds.
TEST_F(ProgramModem, ResendsAndTheirLimits) {
    const std::string resend = "\r\nPage program failure\r\n Reprogramming page";
    struct Case {
        const char* name;
        int programFailures;
        int checksumErrors;
        int result;
        int packets;
        std::vector<std::string> failureLogs;
    } cases[] = {
        {"four program failures are resent", 4, 0, kFlashOk, 5, {resend, resend, resend, resend}},
        {"the fifth ends the run",
         5,
         0,
         kFlashPageVerify,
         5,
         {resend, resend, resend, resend,
          "\r\nPage program failure\r\nExceeded number of retries."}},
        {"four checksum errors are resent silently", 0, 4, kFlashOk, 5, {}},
        {"the fifth ends the run", 0, 5, kFlashChecksumError, 5, {"\r\nChecksum error"}},
        {"both kinds count apart", 4, 4, kFlashOk, 9, {resend, resend, resend, resend}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SOwnBootloaderConfig config{.startInBootloader = true};
        config.programFailures = c.programFailures;
        config.checksumErrors = c.checksumErrors;
        COwnBootloaderDevice device(config);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(38400);
        ASSERT_TRUE(callerRadio.Open());
        FlashProgram run;
        CProgressLog log;
        run.AttachRadio(callerRadio);
        run.SetProgressCallback(log.Callback());
        run.SetNeedCommandMode(false);
        run.SetAppRunning(false);
        EXPECT_EQ(run.ProgramModem(Firmware({{0, {1, 2, 3}}}), "240", false, kPage), c.result);
        EXPECT_EQ(device.PacketsReceived(), c.packets);
        // Keeps only the failure and checksum logs, so the comparison ignores the normal progress
        // text.
        std::vector<std::string> failures;
        for (const std::string& t : log.Logs())
            if (t.find("failure") != std::string::npos ||
                t.find("Checksum error") != std::string::npos)
                failures.push_back(t);
        EXPECT_EQ(failures, c.failureLogs);
    }
}

// A silent "L" stops the run before any page. A silent page stops it after one packet. A failed
// "C" comes after all 5 pages of the new protocol have been stored.
TEST_F(ProgramModem, FailuresAfterTheInitialisation) {
    struct Case {
        const char* name;
        SOwnBootloaderConfig config;
        int result;
        const char* log;
        int packets;
    } cases[] = {
        {"no answer to L",
         {.startInBootloader = true, .silentMode = true},
         kFlashLostBootloader,
         "\r\nLost Communications with modem",
         0},
        {"no answer to a page",
         {.startInBootloader = true, .silentPages = true},
         kFlashLostBootloader,
         "\r\nLost Communications with modem",
         1},
        {"the flash check fails",
         {.startInBootloader = true, .failVerify = true},
         kFlashBootloaderError,
         "\r\nFailed checksum..unable to program module",
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COwnBootloaderDevice device(c.config);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(38400);
        ASSERT_TRUE(callerRadio.Open());
        FlashProgram run;
        CProgressLog log;
        run.AttachRadio(callerRadio);
        run.SetProgressCallback(log.Callback());
        run.SetNeedCommandMode(false);
        run.SetAppRunning(false);
        EXPECT_EQ(run.ProgramModem(Firmware(kMemory), "240", false, kPage), c.result);
        EXPECT_EQ(log.Logs().back(), c.log);
        EXPECT_EQ(device.PacketsReceived(), c.packets);
    }
}

// "I" gets no answer, so the run stops with "Initializing Modem" as the last log and "I" as the
// last command.
TEST_F(ProgramModem, UnansweredInitialisation) {
    COwnBootloaderDevice device({.startInBootloader = true, .silentInit = true});
    Attach(device, 38400);
    program.SetNeedCommandMode(false);
    program.SetAppRunning(false);
    EXPECT_EQ(program.ProgramModem(Firmware(kMemory), "240", false, kPage), kFlashLostBootloader);
    EXPECT_EQ(progress.Logs().back(), "Initializing Modem");
    EXPECT_EQ(progress.RangeOf("Initializing Modem"), 400);
    EXPECT_GE(progress.StepsAfter("Initializing Modem"), 1);
    EXPECT_TRUE(device.Commands().ends_with("BVBRI")) << device.Commands();
}

// Both ways of not hearing the bootloader give the same result code, but each leaves its own
// single log line.
TEST_F(ProgramModem, SilentBootloader) {
    struct Case {
        const char* name;
        SOwnBootloaderConfig config;
        const char* log;
    } cases[] = {
        // Command mode fails, and then nothing answers either.
        {"entry failed",
         {.startInBootloader = true, .silent = true},
         "\r\nUnable to program radio. Boot loader not responding."},
        // The access code is taken, but the bootloader never speaks.
        {"entry succeeded", {.silent = true}, "\r\nLost communications with module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COwnBootloaderDevice device(c.config);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(9600);
        ASSERT_TRUE(callerRadio.Open());
        callerRadio.SetGuardTimes(100, 50, '+');
        FlashProgram run;
        CProgressLog log;
        run.AttachRadio(callerRadio);
        run.SetProgressCallback(log.Callback());
        EXPECT_EQ(run.ProgramModem(Firmware(kMemory), "240", false, kPage), kFlashLostBootloader);
        EXPECT_EQ(log.Logs(), std::vector<std::string>{c.log});
    }
}

// Each file fails before any byte is sent. A missing file gets no message, and the file holding
// only a type-1 record loads no pages, logs the only line seen, and shows no message. The damaged
// and enciphered files each show one "Error" message naming the path.
TEST_F(ProgramModem, NothingReachesTheModemWithoutAnImage) {
    folder.WriteFile("empty.hex", HexRecord(1, 0, {}));
    folder.WriteFile("damaged.hex", HexRecord(0, 0, {1}, 1));
    folder.WriteFile("fw.ehx", "enciphered");
    struct Case {
        const char* file;
        bool enciphered;
        int result;
        std::size_t messages;  // message boxes shown
    } cases[] = {{"missing.hex", false, kFlashFileNotFound, 0},
                 {"empty.hex", false, kFlashFileNotLoadable, 0},
                 {"damaged.hex", false, kFlashFileNotLoadable, 1},
                 {"fw.ehx", true, kFlashFileNotLoadable, 1}};
    COwnBootloaderDevice device({});
    Attach(device, 9600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The host is shared by all cases, so only the messages added by this case are counted.
        const std::size_t before = host.Messages().size();
        EXPECT_EQ(program.ProgramModem(folder / c.file, "240", c.enciphered, kPage), c.result);
        ASSERT_EQ(host.Messages().size() - before, c.messages);
        if (c.messages) {
            EXPECT_EQ(host.Messages().back().caption, "Error");
            EXPECT_NE(host.Messages().back().text.find((folder / c.file).string()),
                      std::string::npos);
        }
        EXPECT_EQ(program.Image().PageCount(), 0u);
    }
    // The path of the last file tried is kept even though it failed.
    EXPECT_EQ(program.FirmwarePath(), folder / "fw.ehx");
    EXPECT_EQ(progress.Logs(), std::vector<std::string>{"\r\nNo pages found to program module"});
    EXPECT_EQ(device.BytesReceived(), 0u);
}

// The old protocol carries page numbers in one byte, so page 300 cannot be numbered and the run is
// refused before any packet.
TEST_F(ProgramModem, PageNumbersTheProtocolCannotCarryAreRefused) {
    // Page 300 needs more than the one byte of the old protocol.
    COwnBootloaderDevice device({.startInBootloader = true, .identity = "234U"});
    Attach(device, 38400);
    program.SetNeedCommandMode(false);
    program.SetAppRunning(false);
    EXPECT_EQ(program.ProgramModem(Firmware({{300 * kPage, {1}}}), "240", false, kPage),
              kFlashIncompatible);
    EXPECT_EQ(progress.Logs().back(),
              "\r\nThe firmware image has more pages than the boot loader can number");
    EXPECT_EQ(device.PacketsReceived(), 0);
}

// `noBaudChange` sends nothing, and `altBaudCommand` sends "X" instead of "R". A reply with no
// leading number, such as "U" or nothing at all, leaves both sides at 38400 and logs nothing.
TEST_F(ProgramModem, ProgrammingRateRequest) {
    struct Case {
        const char* name;
        bool noBaudChange;
        bool altBaudCommand;
        std::string reply;
        std::string commands;
        std::uint32_t rate;
        std::vector<std::string> logs;
    } cases[] = {
        {"R and the new rate",
         false,
         false,
         "57600U",
         "R",
         57600,
         {"Loading firmware at 57600U\r\n"}},
        {"X with /U", false, true, "115200U", "X", 115200, {"Loading firmware at 115200U\r\n"}},
        {"no change asked for", true, false, "115200U", "", 38400, {}},
        {"a lone U changes nothing", false, false, "U", "R", 38400, {}},
        {"no reply changes nothing", false, false, "", "R", 38400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These global flags outlive the case, so both are set each time.
        TheApp().noBaudChange = c.noBaudChange;
        TheApp().altBaudCommand = c.altBaudCommand;
        SOwnBootloaderConfig config{.startInBootloader = true};
        config.rateReply = c.reply;
        COwnBootloaderDevice device(config);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(38400);
        ASSERT_TRUE(callerRadio.Open());
        FlashProgram run;
        CProgressLog log;
        run.AttachRadio(callerRadio);
        run.SetProgressCallback(log.Callback());
        run.RequestProgrammingRate();
        EXPECT_EQ(device.Commands(), c.commands);
        EXPECT_EQ(run.Radio().Port().BaudRate(), c.rate);
        EXPECT_EQ(log.Logs(), c.logs);
    }
}

// For "1001U", byte 1 gives the first part and byte 4, read as signed, follows. So 24 and 0 give
// "240", and 200 and 0xFE (-2) give "200-2". For "100A", the second byte is signed, so 24 gives
// "240" and 0xF0 (-16) gives "-160". For "100B", a zero second byte falls back to the first byte's
// upper half: 0x35 gives "30". On failure, the identifier is emptied.
TEST_F(ProgramModem, HardwareIdentifiers) {
    struct Case {
        const char* name;
        std::string identity;
        Bytes reply;
        int result;
        std::string identifier;
    } cases[] = {
        {"bytes 1 and 4 of 17",
         "1001U",
         {1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         kFlashOk,
         "240"},
        {"byte 4 is signed",
         "1001U",
         {1, 200, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         kFlashOk,
         "200-2"},
        {"a reply too short for byte 4", "1001U", {1, 24, 0}, kFlashLostBootloader, ""},
        {"100A: the second byte", "100A", {0x00, 24}, kFlashOk, "240"},
        {"100B: the first byte's upper half when the second is 0",
         "100B",
         {0x35, 0x00},
         kFlashOk,
         "30"},
        {"100A: signed", "100A", {0x00, 0xF0}, kFlashOk, "-160"},
        {"100A without a reply", "100A", {}, kFlashLostBootloader, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SOwnBootloaderConfig config{.startInBootloader = true};
        config.identity = c.identity;
        // One byte stands for no reply to the two-byte query.
        config.hardwareReply = c.reply.empty() ? Bytes{0} : c.reply;
        COwnBootloaderDevice device(config);
        CRadio callerRadio;
        callerRadio.SetPortName(device.SlavePath());
        callerRadio.SetBaudRate(38400);
        ASSERT_TRUE(callerRadio.Open());
        FlashProgram run;
        run.AttachRadio(callerRadio);
        std::string identifier = "unchanged";
        EXPECT_EQ(run.QueryHardwareId(identifier), c.result);
        EXPECT_EQ(identifier, c.identifier);
    }
}

// The caller opens at 9600 while the device runs its bootloader at 38400, and the check is
// expected to reach it anyway. The second device is silent, so the same check is expected to find
// nothing.
TEST_F(ProgramModem, BootloaderActive) {
    COwnBootloaderDevice active({.startInBootloader = true});
    Attach(active, 9600);
    EXPECT_TRUE(program.IsBootloaderActive());
    EXPECT_EQ(program.QueryBootloaderId(), "1001U");

    COwnBootloaderDevice silent({.startInBootloader = true, .silent = true});
    CRadio callerRadio;
    callerRadio.SetPortName(silent.SlavePath());
    ASSERT_TRUE(callerRadio.Open());
    FlashProgram run;
    run.AttachRadio(callerRadio);
    EXPECT_FALSE(run.IsBootloaderActive());
}

}  // namespace
