// The modem's own bootloader from a host on the line: entry, identity and hardware replies
// of each generation, the rate, page packets of each protocol, faults and the image check.
#include "BootHost.h"
#include "SimFixture.h"
#include "sim/LineRate.h"
#include "sim/SimCrc.h"

namespace {

using namespace std::chrono_literals;

// Page size in bytes for every test, and VersionPage needs at least 0x12 of them. With the 64
// pages set below, the flash holds pages 0 to 63.
constexpr std::uint16_t kPage = 32;
// One-byte bootloader replies: 'U' for accepted, 0x12 for a bad check, 0x13 for a page it will not
// program.
const ByteString kAccepted{'U'};
const ByteString kChecksumError{0x12};
const ByteString kProgramFailure{0x13};

// Builds on FastConfig, so the modem keeps the serial whose low word 0x40B1C2D3 the access code is
// computed from.
SSimConfig BootConfig(const std::string& identity, bool crcMode = false) {
    SSimConfig config = FastConfig();
    config.boot.identity = identity;
    config.boot.crcMode = crcMode;
    config.boot.pageSize = kPage;
    config.boot.pageCount = 64;
    return config;
}

// A page 0 whose version word (address 0x10) reads 0x10B7.
ByteString VersionPage() {
    ByteString page = SomeBytes(kPage, 7);
    // Byte 0x10 holds 0x10 and byte 0x11 holds 0xB7, so the version word is read high byte first.
    page[0x10] = 0x10;
    page[0x11] = 0xB7;
    return page;
}

class Bootloader : public SimModemTest {
  protected:
    // Command mode, AT%P with the modem's code, then the host at the bootloader's 38400.
    void EnterByAccessCode() {
        // The serial's low 32 bits match the fast configuration's ATSL reply. The host changes
        // rate only after the OK, which still arrives at the application's rate.
        ASSERT_EQ(host.Escape(kGuard), "OK\r");
        ASSERT_EQ(host.Command("AT%P" + AccessCodeFor(0x40B1C2D3)), "OK\r");
        ASSERT_EQ(modem->Mode(), SimMode::Bootloader);
        ASSERT_TRUE(SetHostRate(host, 38400));
    }
    // An empty result means no reply within the time-out. Tests pass 200 ms where a byte must be
    // ignored.
    ByteString Ask(const std::string& command, std::size_t replyBytes, int timeoutMs = kWaitMs) {
        host.Send(command);
        return host.ReadBytes(replyBytes, timeoutMs);
    }
    ByteString SendPacket(const ByteString& packet) {
        host.Send(packet);
        return host.ReadBytes(1);
    }
    // Escape and ATVR at the application's 9600 baud.
    std::string ApplicationVersion() {
        // The host drops back to 9600 and restarts its silence timing, so the escape's guard time
        // begins after the rate change.
        EXPECT_TRUE(SetHostRate(host, 9600));
        host.RestartSilence();
        EXPECT_EQ(host.Escape(kGuard), "OK\r");
        return host.Command("ATVR");
    }
};

TEST_P(Bootloader, AccessCodeEntersItAndWrongCodesDoNot) {
    Start(BootConfig("1001"));
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    // The code is computed here rather than written out, so the expected "36A8" also checks
    // AccessCodeFor.
    const std::string code = AccessCodeFor(0x40B1C2D3);
    EXPECT_EQ(code, "36A8");  // (0xC2D3 + the program's constant) mod 0x4000
    // A missing code, one too high, trailing text and a sign are all refused, and command mode
    // stays. The accepted form below shows that a space before the code and lowercase hex are
    // allowed.
    for (const char* wrong : {"AT%P", "AT%P36A9", "AT%P 36A8X", "AT%P-36A8"})
        EXPECT_EQ(host.Command(wrong), "ERROR\r") << wrong;
    EXPECT_EQ(modem->Mode(), SimMode::Command);
    EXPECT_EQ(host.Command("AT%P 36a8"), "OK\r");
    EXPECT_EQ(modem->Mode(), SimMode::Bootloader);
    // Entry moves the modem's line to 38400 at once, so the host must follow before it sends B.
    EXPECT_EQ(modem->LineRate(), 38400u);
    ASSERT_TRUE(SetHostRate(host, 38400));
    EXPECT_EQ(Ask("B", 5), ByteString({'1', '0', '0', '1', 'U'}));
    ASSERT_TRUE(Record().WaitForEvent(SimEventKind::BootCommand, kWait, 1));
    // The recorded reply is the sent bytes as spaced hex: the characters of "1001" and then 'U'.
    const SSimEvent identity = Record().Events(SimEventKind::BootCommand)[1];
    EXPECT_EQ(identity.text, "B");
    EXPECT_EQ(identity.reply, "31 30 30 31 55");
}

TEST_P(Bootloader, NoEntryByAccessCodeWhereTheModemHasNone) {
    // Two setups refuse the code: an own bootloader with AT%P entry turned off, and no bootloader
    // at all, where EnterBootloader also fails. Each pass closes the host and drops the link
    // before the next Start.
    for (bool ownBootloader : {false, true}) {
        SSimConfig config = BootConfig("1001");
        if (ownBootloader)
            config.boot.percentPEntry = false;
        else
            config.boot.kind = SimBootloaderKind::None;
        Start(config);
        ASSERT_EQ(host.Escape(kGuard), "OK\r");
        EXPECT_EQ(host.Command("AT%P" + AccessCodeFor(0x40B1C2D3)), "ERROR\r");
        EXPECT_EQ(modem->Mode(), SimMode::Command);
        if (!ownBootloader) {
            EXPECT_FALSE(modem->EnterBootloader());
        }
        host.Close();
        link.reset();
    }
}

TEST_P(Bootloader, IdentityAndHardwareOfEachGeneration) {
    struct Case {
        const char* identity;
        std::uint8_t type;
        std::int8_t revision;
        ByteString identityReply;
        ByteString hardwareReply;
    } cases[] = {
        {"100A", 24, 0, {'1', '0', '0', 'A'}, {0x00, 24}},
        {"100B", 0, 3, {'1', '0', '0', 'B'}, {0x30, 0x00}},
        {"234",
         24,
         -2,
         {'2', '3', '4', 'U'},
         {17, 24, 0x00, 0xEA, 0xFE, 0x00, 0x13, 0xA2, 0x00, 0x40, 0xB1, 0xC2, 0xD3, 0, 32, 0, 64}},
        {"1001",
         25,
         1,
         {'1', '0', '0', '1', 'U'},
         {17, 25, 0x03, 0xE9, 0x01, 0x00, 0x13, 0xA2, 0x00, 0x40, 0xB1, 0xC2, 0xD3, 0, 32, 0, 64}},
    };
    // Identities ending in a letter reply without the trailing 'U' and give a two-byte hardware
    // reply. The others end in 'U' and give the longer reply listed. Each read asks for exactly
    // the listed byte count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        SSimConfig config = BootConfig(c.identity);
        config.boot.hardwareType = c.type;
        config.boot.hardwareRevision = c.revision;
        Start(config);
        EnterByAccessCode();
        EXPECT_EQ(Ask("B", c.identityReply.size()), c.identityReply);
        EXPECT_EQ(Ask("V", c.hardwareReply.size()), c.hardwareReply);
        host.Close();
        link.reset();
    }
}

TEST_P(Bootloader, ProgrammingRateOnItsOwnCommand) {
    SSimConfig config = BootConfig("1001");
    config.boot.rateCommand = 'X';
    config.boot.programmingRate = 57600;
    Start(config);
    EnterByAccessCode();
    // 'R' gets no reply within 200 ms because this setup answers the rate on 'X'. The reply is the
    // rate in decimal digits followed by 'U'.
    EXPECT_TRUE(Ask("R", 1, 200).empty());  // not this generation's command
    EXPECT_EQ(Ask("X", 6), ByteString({'5', '7', '6', '0', '0', 'U'}));
    // The test waits for the recorded "rate" event before reading LineRate. It then moves the host
    // to 57600, where a carriage return is still answered.
    ASSERT_TRUE(Record().WaitUntil(
        [](const CSimRecord::SView& v) {
            for (const SSimEvent& e : v.events)
                if (e.kind == SimEventKind::BootCommand && e.text == "rate")
                    return true;
            return false;
        },
        kWait));
    EXPECT_EQ(modem->LineRate(), 57600u);
    ASSERT_TRUE(SetHostRate(host, 57600));
    EXPECT_EQ(Ask("\r", 1), kAccepted);
}

TEST_P(Bootloader, NoRateCommandAtAll) {
    SSimConfig config = BootConfig("1001");
    // A programming rate of 0 removes the rate command: 'R' is ignored, the line stays at 38400
    // and 'M' is still answered.
    config.boot.programmingRate = 0;
    Start(config);
    EnterByAccessCode();
    EXPECT_TRUE(Ask("R", 1, 200).empty());
    EXPECT_EQ(modem->LineRate(), 38400u);
    EXPECT_EQ(Ask("M", 1), kAccepted);
}

struct SProtocolCase {
    const char* identity;
    bool crcMode;
    PacketKind kind;
    // modeReply is the reply to "L": 'U' for the checksum protocols, 0x01 when the bootloader is
    // in CRC mode.
    ByteString modeReply;
};

// CRC mode overrides the generation, so "1001" and "234" both take CRC packets, while "100A" takes
// the first-generation form.
const SProtocolCase kProtocols[] = {
    {"100A", false, PacketKind::FirstGeneration, {'U'}},
    {"234", false, PacketKind::Old, {'U'}},
    {"1001", false, PacketKind::New, {'U'}},
    {"1001", true, PacketKind::Crc, {0x01}},
    {"234", true, PacketKind::Crc, {0x01}},
};

TEST_P(Bootloader, PagesOfEachProtocolEndInTheNewApplication) {
    for (const SProtocolCase& c : kProtocols) {
        SCOPED_TRACE(std::string(c.identity) + (c.crcMode ? " CRC" : ""));
        Start(BootConfig(c.identity, c.crcMode));
        EnterByAccessCode();
        EXPECT_EQ(Ask("I", 1), kAccepted);
        EXPECT_TRUE(modem->FlashPages().empty());  // erased for programming
        EXPECT_FALSE(modem->ApplicationValid());
        EXPECT_EQ(Ask("L", 1), c.modeReply);
        const ByteString page0 = VersionPage();
        const ByteString page5 = SomeBytes(kPage, 5);
        // Page 5 goes before page 0, so the write order does not matter. F completes the writes,
        // after which both pages are in flash.
        EXPECT_EQ(SendPacket(PagePacket(c.kind, 5, page5)), kAccepted);
        EXPECT_EQ(SendPacket(PagePacket(c.kind, 0, page0)), kAccepted);
        EXPECT_EQ(Ask("F", 1), kAccepted);
        EXPECT_EQ(modem->FlashPages(), (sim::CSimFlash::Pages{{0, page0}, {5, page5}}));
        EXPECT_EQ(Ask("C", 1), kAccepted);
        // C starts the application. The last event is the change to transparent, the line returns
        // to 9600 and the version comes from the word in page 0.
        ASSERT_TRUE(Record().WaitUntil(
            [](const CSimRecord::SView& v) {
                return !v.events.empty() && v.events.back().kind == SimEventKind::ModeChanged &&
                       v.events.back().detail == "transparent";
            },
            kWait));
        EXPECT_TRUE(modem->ApplicationValid());
        EXPECT_EQ(modem->FlashVersion(), 0x10B7);
        EXPECT_EQ(modem->LineRate(), 9600u);
        EXPECT_EQ(ApplicationVersion(), "10B7\r");
        host.Close();
        link.reset();
    }
}

TEST_P(Bootloader, DamagedPacketsAreRefused) {
    for (const SProtocolCase& c : kProtocols) {
        SCOPED_TRACE(std::string(c.identity) + (c.crcMode ? " CRC" : ""));
        Start(BootConfig(c.identity, c.crcMode));
        EnterByAccessCode();
        EXPECT_EQ(Ask("I", 1), kAccepted);
        const ByteString page = SomeBytes(kPage, 9);
        // Damage 1 spoils only the check, which gives the checksum error and writes nothing. The
        // same page undamaged is then accepted, so a refused packet does not block the next one.
        EXPECT_EQ(SendPacket(PagePacket(c.kind, 2, page, 1)), kChecksumError);
        EXPECT_TRUE(modem->FlashPages().empty());
        EXPECT_EQ(SendPacket(PagePacket(c.kind, 2, page)), kAccepted);
        host.Close();
        link.reset();
    }
}

TEST_P(Bootloader, FirstGenerationWantsTwosComplementAndTheOthersOnes) {
    const ByteString page = SomeBytes(kPage, 11);
    Start(BootConfig("100B"));
    EnterByAccessCode();
    EXPECT_EQ(Ask("I", 1), kAccepted);
    // "100B" is first generation and refuses a ones'-complement check, while "234" refuses a
    // two's-complement one.
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::Old, 1, page)), kChecksumError);
    host.Close();
    link.reset();
    Start(BootConfig("234"));
    EnterByAccessCode();
    EXPECT_EQ(Ask("I", 1), kAccepted);
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::FirstGeneration, 1, page)), kChecksumError);
}

TEST_P(Bootloader, PagesNeedTheEraseAndRoomInTheFlash) {
    Start(BootConfig("1001"));
    EnterByAccessCode();
    const ByteString page = SomeBytes(kPage, 3);
    // Before the erase even a valid packet is refused as a program failure. After it, page 64 is
    // one past the last of the 64 pages, and page 63 is accepted.
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::New, 1, page)), kProgramFailure);
    EXPECT_EQ(Ask("I", 1), kAccepted);
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::New, 64, page)), kProgramFailure);
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::New, 63, page)), kAccepted);
}

TEST_P(Bootloader, InjectedPageFaults) {
    Start(BootConfig("1001"));
    // Faults queue in the order of these calls, and each packet takes one: two program failures,
    // then a checksum error, then no reply. None of the first three writes the page.
    modem->FailNextPages(SimPageFault::ProgramFailure, 2);
    modem->FailNextPages(SimPageFault::ChecksumError, 1);
    modem->FailNextPages(SimPageFault::NoReply, 1);
    EnterByAccessCode();
    EXPECT_EQ(Ask("I", 1), kAccepted);
    const ByteString page = SomeBytes(kPage, 4);
    const ByteString packet = PagePacket(PacketKind::New, 3, page);
    EXPECT_EQ(SendPacket(packet), kProgramFailure);
    EXPECT_EQ(SendPacket(packet), kProgramFailure);
    EXPECT_EQ(SendPacket(packet), kChecksumError);
    EXPECT_TRUE(modem->FlashPages().empty());
    // The fourth send gets no byte within 300 ms, yet its page is written. With the queue empty,
    // the fifth is accepted.
    EXPECT_TRUE(Ask(std::string(packet.begin(), packet.end()), 1, 300).empty());
    EXPECT_EQ(modem->FlashPages(), (sim::CSimFlash::Pages{{3, page}}));  // written, no answer
    EXPECT_EQ(SendPacket(packet), kAccepted);
}

TEST_P(Bootloader, PacketCutShortIsAnsweredAsDamaged) {
    Start(BootConfig("1001"));
    EnterByAccessCode();
    EXPECT_EQ(Ask("I", 1), kAccepted);
    ByteString packet = PagePacket(PacketKind::New, 1, SomeBytes(kPage, 1));
    // A New packet for a 32-byte page is 35 bytes: 'P', number, data and check. Cut to 10 bytes,
    // it is answered as damaged, and B is answered normally afterwards.
    packet.resize(10);
    host.Send(packet);
    EXPECT_EQ(host.ReadBytes(1), kChecksumError);  // after a second of silence
    EXPECT_EQ(Ask("B", 5), ByteString({'1', '0', '0', '1', 'U'}));
}

TEST_P(Bootloader, ImageCheckDecidesWhetherTheApplicationStarts) {
    SSimConfig config = BootConfig("1001");
    // The sum below treats the first 0x20 bytes as eight little-endian 32-bit words that must add
    // to 0 modulo 2^32.
    config.boot.imageCheck = SSimImageCheck{0x00, 0x20, 4};
    Start(config);
    EnterByAccessCode();
    EXPECT_EQ(Ask("I", 1), kAccepted);
    EXPECT_EQ(Ask("C", 1), kChecksumError);  // nothing programmed
    ByteString page = VersionPage();
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::New, 0, page)), kAccepted);
    EXPECT_EQ(Ask("C", 1), kChecksumError);  // random words do not add up to 0
    // The last word makes the sum of the eight 32-bit words 0.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 28; i += 4)
        sum += page[i] | page[i + 1] << 8 | page[i + 2] << 16 |
               static_cast<std::uint32_t>(page[i + 3]) << 24;
    // Unsigned wrap-around: with sum 5, last is 0xFFFFFFFB, and 5 + 0xFFFFFFFB wraps to 0. Bytes
    // 28 to 31 take it low byte first, which leaves the version bytes at 0x10 and 0x11 unchanged.
    const std::uint32_t last = 0u - sum;
    for (int k = 0; k < 4; ++k)
        page[28 + k] = static_cast<std::uint8_t>(last >> (8 * k));
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::New, 0, page)), kAccepted);
    // One injected failure refuses one C and keeps the bootloader. The next C passes and leaves
    // for the application.
    modem->FailNextImageCheck();
    EXPECT_EQ(Ask("C", 1), kChecksumError);
    EXPECT_EQ(modem->Mode(), SimMode::Bootloader);
    EXPECT_EQ(Ask("C", 1), kAccepted);
    EXPECT_TRUE(Record().WaitUntil(
        [](const CSimRecord::SView& v) {
            return !v.events.empty() && v.events.back().kind == SimEventKind::ModeChanged;
        },
        kWait));
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
}

TEST_P(Bootloader, ResetWithoutAWholeImageStaysInTheBootloader) {
    Start(BootConfig("1001"));
    EnterByAccessCode();
    EXPECT_EQ(Ask("I", 1), kAccepted);
    modem->Reset();
    EXPECT_EQ(modem->Mode(), SimMode::Bootloader);
    EXPECT_EQ(Ask("B", 5), ByteString({'1', '0', '0', '1', 'U'}));
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::New, 0, VersionPage())), kProgramFailure);
    EXPECT_EQ(Ask("I", 1), kAccepted);
    EXPECT_EQ(SendPacket(PagePacket(PacketKind::New, 0, VersionPage())), kAccepted);
    EXPECT_EQ(Ask("C", 1), kAccepted);
    ASSERT_TRUE(Record().WaitUntil(
        [](const CSimRecord::SView& v) {
            return !v.events.empty() && v.events.back().kind == SimEventKind::ModeChanged;
        },
        kWait));
    // Once C has accepted the image, a reset starts the application, which reads its version from
    // flash.
    modem->Reset();
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
    EXPECT_EQ(*modem->Value(ParamLayer::Current, "VR"), SParamValue::Number(0x10B7));
}

TEST_P(Bootloader, CarriageReturnAndMAreAnsweredOtherBytesIgnored) {
    Start(BootConfig("1001"));
    EnterByAccessCode();
    // Bytes the bootloader does not know, such as "AT", get no reply. Silencing suppresses even B
    // until it is lifted.
    EXPECT_TRUE(Ask("AT", 1, 200).empty());
    EXPECT_EQ(Ask("\r", 1), kAccepted);
    EXPECT_EQ(Ask("M", 1), kAccepted);
    modem->SilenceBootloader(true);
    EXPECT_TRUE(Ask("B", 1, 200).empty());
    modem->SilenceBootloader(false);
    EXPECT_EQ(Ask("B", 5), ByteString({'1', '0', '0', '1', 'U'}));
}

TEST_P(Bootloader, SoftwareResetWithoutBreakRestartsTheApplication) {
    SSimConfig config = BootConfig("1001");
    // resetTime 20 ms keeps the power cycle short. ATFR takes no argument, and with no break held
    // the reset returns to transparent mode.
    config.boot.resetTime = 20ms;
    Start(config);
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    EXPECT_EQ(host.Command("ATFR 1"), "ERROR\r");
    EXPECT_EQ(host.Command("ATFR"), "OK\r");
    ASSERT_TRUE(Record().WaitForEvent(SimEventKind::Power, kWait, 2));  // on, off, on
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
}

// The pacing of the host's bytes into the bootloader: a page reaches it no sooner than its
// characters take on the line.
TEST_P(Bootloader, PacketsTakeTheirLineTime) {
    SSimConfig config = BootConfig("1001");
    config.pacing = true;
    Start(config);
    EnterByAccessCode();
    EXPECT_EQ(Ask("I", 1), kAccepted);
    const ByteString packet = PagePacket(PacketKind::New, 1, SomeBytes(kPage, 2));
    // Counting before the send makes received[before] the packet's first byte at the modem.
    const std::size_t before = Record().Received().size();
    EXPECT_EQ(SendPacket(packet), kAccepted);
    const std::vector<STimedByte> received = Record().Received();
    const std::vector<STimedByte> sent = Record().Sent();
    ASSERT_GT(received.size(), before);
    // One character is 10 bits at 38400 baud, about 260 µs. Thirty-six of them, the 35-byte packet
    // and one more, give about 9.4 ms from the first byte received to the last byte sent.
    const SimDuration each = CharacterTime(38400, 10);
    EXPECT_GE(sent.back().time - received[before].time,
              static_cast<long>(packet.size() + 1) * each);
}

SIM_TRANSPORTS(Bootloader);

// Entry through a software reset while the host holds a break with DTR on and RTS off;
// in-process only, as a pseudo-terminal carries neither.
TEST(BootloaderBreak, SoftwareResetUnderBreakStartsTheBootloader) {
    // Modem, link and host are built by hand on the in-process transport instead of through the
    // fixture, and the modem's own record is watched.
    const SSimConfig config = BootConfig("1001");
    auto modem = std::make_shared<CSimModem>(config);
    CSimLink link(modem, SimTransport::InProcess);
    CSimHost host;
    ASSERT_TRUE(host.Open(link.PortName()));
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    EXPECT_EQ(host.Command("ATFR"), "OK\r");
    // DTR on, RTS off and a break held while the reset runs select the bootloader. The wait stops
    // at the first bootloader mode change and needs its cause to be "break at power-on".
    host.Port().RaiseDtr();
    host.Port().LowerRts();
    host.Port().SetBreak();
    ASSERT_TRUE(modem->Record().WaitUntil(
        [](const CSimRecord::SView& v) {
            for (const SSimEvent& e : v.events)
                if (e.kind == SimEventKind::ModeChanged && e.detail == "bootloader")
                    return e.text == "break at power-on";
            return false;
        },
        kWait));
    host.Port().ClearBreak();
    // The break is cleared and the host moves to the bootloader's 38400 before asking for the
    // identity.
    ASSERT_TRUE(SetHostRate(host, 38400));
    host.Send("B");
    EXPECT_EQ(host.ReadBytes(5), ByteString({'1', '0', '0', '1', 'U'}));

    // With RTS active the same reset under a break gives command mode, as before.
    modem->PowerOff();
    // With RTS raised and the host back at 9600 before power-on, the held break gives command mode
    // instead.
    host.Port().RaiseRts();
    host.Port().SetBreak();
    ASSERT_TRUE(SetHostRate(host, 9600));
    modem->PowerOn();
    EXPECT_EQ(modem->Mode(), SimMode::Command);
    host.Port().ClearBreak();
}

// These are check values for the standard input "123456789" in two CRC-16 variants: the BUYPASS
// form used by CRC page packets and the XMODEM form used by XMODEM blocks.
TEST(SimCrc, CheckValues) {
    const std::string text = "123456789";
    const ByteString bytes(text.begin(), text.end());
    EXPECT_EQ(sim::CrcBuypass(bytes), 0xFEE8);
    EXPECT_EQ(sim::CrcXmodem(bytes), 0x31C3);
}

}  // namespace
