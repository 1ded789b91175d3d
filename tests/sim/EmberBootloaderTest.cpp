// The Ember-style bootloader from a host on the line: menu, XMODEM-CRC uploads from the
// test's own sender and from lrzsz's sx, refused and repeated blocks, faults, running.
#include <fstream>

#include "BootHost.h"
#include "SimFixture.h"
#include "sim/SimEmberBootloader.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;

// ReadUntil(host, "BL >") results are compared against text ending in kMenu, so the menu and its
// prompt are matched as one block.
const std::string kMenu = sim::CSimEmberBootloader::kMenu;
// XMODEM replies: ACK 0x06 accepts a block, NAK 0x15 asks for it again, and two CAN bytes 0x18
// cancel the transfer.
const ByteString kAck{0x06};
const ByteString kNak{0x15};
const ByteString kCancel{0x18, 0x18};

// This is FastConfig timing with the Ember bootloader kind, so the access code and menu used below
// are served.
SSimConfig EmberConfig() {
    SSimConfig config = FastConfig();
    config.boot.kind = SimBootloaderKind::Ember;
    return config;
}

// 300 bytes with the version word 0x2A31 at 0x10: three blocks, the last one padded.
ByteString Image() {
    // 300 bytes fill blocks 0 and 1 whole (256 bytes) and 44 bytes of block 2, which Slice pads
    // out.
    ByteString image = SomeBytes(300, 17);
    image[0x10] = 0x2A;
    image[0x11] = 0x31;
    return image;
}

// Slice takes block number block as bytes [block*128, min(size, block*128+128)) and pads to 128
// with 0x1A. Block 2 of the 300-byte image is bytes 256 to 300, that is 44 data bytes followed by
// 84 bytes of 0x1A.
ByteString Slice(const ByteString& image, std::size_t block) {
    const std::size_t start = block * 128;
    const std::size_t end = std::min(image.size(), start + 128);
    ByteString data(image.begin() + static_cast<long>(start),
                    image.begin() + static_cast<long>(end));
    data.resize(128, 0x1A);
    return data;
}

// k runs while k*128 < size, so 300 bytes give pages 0, 1 and 2: the flash layout expected after a
// full upload.
sim::CSimFlash::Pages PagesOf(const ByteString& image) {
    sim::CSimFlash::Pages pages;
    for (std::size_t k = 0; k * 128 < image.size(); ++k)
        pages[static_cast<std::uint32_t>(k)] = Slice(image, k);
    return pages;
}

class EmberBootloader : public SimModemTest {
  protected:
    // The modem switches to 115200 when it enters the bootloader. The host must follow, or every
    // later read would be garbled.
    void EnterByAccessCode() {
        ASSERT_EQ(host.Escape(kGuard), "OK\r");
        ASSERT_EQ(host.Command("AT%P" + AccessCodeFor(0x40B1C2D3)), "OK\r");
        ASSERT_EQ(modem->Mode(), SimMode::Bootloader);
        EXPECT_EQ(modem->LineRate(), 115200u);
        ASSERT_TRUE(SetHostRate(host, 115200));
    }
    // Pressing 1 gets an echo, the upload line and then 'C', the XMODEM-CRC request. Blocks must
    // not be sent before that 'C' has been read.
    void BeginUpload() {
        host.Send("1");
        ASSERT_EQ(ReadUntil(host, "C"), "1\r\nbegin upload\r\nC");
    }
    // Only one reply byte is read. A two-byte cancel would leave a byte behind, so
    // InjectedBlockFaults reads the cancel itself.
    ByteString SendBlock(std::uint8_t number, const ByteString& data) {
        host.Send(XmodemBlock(number, data));
        return host.ReadBytes(1);
    }
    // The application is running once the latest event is a mode change to transparent. Escaping
    // earlier would still reach the bootloader.
    void WaitForApplication() {
        ASSERT_TRUE(Record().WaitUntil(
            [](const CSimRecord::SView& v) {
                return !v.events.empty() && v.events.back().kind == SimEventKind::ModeChanged &&
                       v.events.back().detail == "transparent";
            },
            kWait));
    }
};

TEST_P(EmberBootloader, MenuAndInformation) {
    Start(EmberConfig());
    EnterByAccessCode();
    host.Send("\r");
    EXPECT_EQ(ReadUntil(host, "BL >"), kMenu);
    host.Send("xB");  // not menu keys
    host.Send("3");
    // Neither 'x' nor 'B' gets a reply, so the next output begins with the echoed 3. It then
    // reports a 128-byte image with version 10A5.
    EXPECT_EQ(ReadUntil(host, "BL >"), "3\r\nimage 128 bytes, version 10A5\r\n" + kMenu);
}

TEST_P(EmberBootloader, UploadThenRun) {
    Start(EmberConfig());
    EnterByAccessCode();
    BeginUpload();
    const ByteString image = Image();
    EXPECT_EQ(SendBlock(1, Slice(image, 0)), kAck);
    EXPECT_EQ(modem->FlashPages().size(), 1u);  // the old image is gone with the first block
    EXPECT_FALSE(modem->ApplicationValid());
    EXPECT_EQ(SendBlock(2, Slice(image, 1)), kAck);
    EXPECT_EQ(SendBlock(2, Slice(image, 1)), kAck);  // a repeat, as after a lost ACK
    EXPECT_EQ(SendBlock(3, Slice(image, 2)), kAck);
    // EOT (0x04) ends the transfer; the reply is an ACK followed by the completion line and the
    // menu.
    host.Send(ByteString{0x04});
    EXPECT_EQ(ReadUntil(host, "BL >"), "\x06\r\nSerial upload complete\r\n" + kMenu);
    EXPECT_EQ(modem->FlashPages(), PagesOf(image));
    EXPECT_TRUE(modem->ApplicationValid());
    host.Send("2");
    EXPECT_EQ(host.ReadLine(), "2\r");
    WaitForApplication();
    // The application runs at 9600, so the host must switch back before it can escape into command
    // mode.
    EXPECT_EQ(modem->LineRate(), 9600u);
    ASSERT_TRUE(SetHostRate(host, 9600));
    host.RestartSilence();
    ASSERT_EQ(host.Escape(kGuard), "OK\r");
    // 2A31 is the version word Image wrote at 0x10 and 0x11, so the running application is the
    // uploaded one.
    EXPECT_EQ(host.Command("ATVR"), "2A31\r");
}

TEST_P(EmberBootloader, DamagedBlocksAreRefused) {
    Start(EmberConfig());
    EnterByAccessCode();
    BeginUpload();
    const ByteString data = SomeBytes(128, 3);
    ByteString block = XmodemBlock(1, data);
    // Index 10 falls in the data after the three header bytes; flipping one bit there breaks the
    // CRC, so the block is NAKed.
    block[10] ^= 0x01;
    host.Send(block);
    EXPECT_EQ(host.ReadBytes(1), kNak);
    block = XmodemBlock(1, data);
    block[2] = 0xFF;  // complement does not match
    host.Send(block);
    EXPECT_EQ(host.ReadBytes(1), kNak);
    // After two refusals block 1 is still the one expected, and only its good copy reaches flash
    // as page 0.
    EXPECT_EQ(SendBlock(1, data), kAck);
    EXPECT_EQ(modem->FlashPages(), (sim::CSimFlash::Pages{{0, data}}));
}

TEST_P(EmberBootloader, BlockOutOfSequenceAbortsAndLeavesNoImage) {
    Start(EmberConfig());
    EnterByAccessCode();
    BeginUpload();
    const ByteString image = Image();
    EXPECT_EQ(SendBlock(1, Slice(image, 0)), kAck);
    // Skipping block 2 draws two CAN bytes and an abort. The page written from block 1 is not a
    // whole image, so pressing 2 just redraws the menu.
    host.Send(XmodemBlock(3, Slice(image, 2)));
    EXPECT_EQ(ReadUntil(host, "BL >"), "\x18\x18\r\nSerial upload aborted\r\n" + kMenu);
    host.Send("2");
    EXPECT_EQ(ReadUntil(host, "BL >"), "2\r\n" + kMenu);  // nothing whole to run
    EXPECT_EQ(modem->Mode(), SimMode::Bootloader);
}

TEST_P(EmberBootloader, SenderCancels) {
    Start(EmberConfig());
    EnterByAccessCode();
    BeginUpload();
    // When the sender cancels, the reply has no CAN bytes of its own, only the abort line and the
    // menu.
    host.Send(ByteString{0x18, 0x18});
    EXPECT_EQ(ReadUntil(host, "BL >"), "\r\nSerial upload aborted\r\n" + kMenu);
}

TEST_P(EmberBootloader, InjectedBlockFaults) {
    Start(EmberConfig());
    // Faults apply in the order they were queued: the next two valid blocks get NAK, then the
    // third gets a cancel. After that blocks are handled normally, as the ACK after the second
    // BeginUpload shows.
    modem->FailNextBlocks(SimBlockFault::Nak, 2);
    modem->FailNextBlocks(SimBlockFault::Cancel, 1);
    EnterByAccessCode();
    BeginUpload();
    const ByteString data = SomeBytes(128, 5);
    EXPECT_EQ(SendBlock(1, data), kNak);
    EXPECT_EQ(SendBlock(1, data), kNak);
    host.Send(XmodemBlock(1, data));
    EXPECT_EQ(host.ReadBytes(2), kCancel);
    EXPECT_EQ(ReadUntil(host, "BL >"), "\r\nSerial upload aborted\r\n" + kMenu);
    BeginUpload();
    EXPECT_EQ(SendBlock(1, data), kAck);
}

SIM_TRANSPORTS(EmberBootloader);

// An XMODEM sender no one here wrote: lrzsz's sx, on the pseudo-terminal at 115200 baud.
TEST(EmberBootloaderSx, TakesAnUploadFromSx) {
    auto modem = std::make_shared<CSimModem>(EmberConfig());
    CSimLink link(modem, SimTransport::Pty);
    // EnterBootloader skips the access code, so nothing here sets the host side. The pty's rate is
    // set by stty in the shell instead.
    ASSERT_TRUE(modem->EnterBootloader());
    CTempFolder folder;
    const ByteString image = Image();
    {
        std::ofstream out(folder / "image.ebl", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    }
    const std::string tty = link.PortName();
    const std::string file = (folder / "image.ebl").string();
    // The shell sets the pty to 115200, raw and without echo, sends '1' to start the upload, then
    // runs sx with the pty as both its input and its output.
    const SProcessResult sx =
        RunProcess("/bin/sh", {"-c", "stty -F '" + tty + "' 115200 raw -echo && printf 1 > '" +
                                         tty + "' && exec /usr/bin/sx '" + file + "' < '" + tty +
                                         "' > '" + tty + "'"});
    EXPECT_EQ(sx.exitStatus, 0) << sx.err;
    EXPECT_EQ(modem->FlashPages(), PagesOf(image));
    EXPECT_TRUE(modem->ApplicationValid());
    const std::vector<SSimEvent> steps = modem->Record().Events(SimEventKind::BootCommand);
    ASSERT_FALSE(steps.empty());
    // The last BootCommand event reports the EOT after 3 blocks, matching the three pages of the
    // 300-byte image.
    EXPECT_EQ(steps.back().detail, "EOT after 3 blocks");
    if (HasFailure())
        std::cerr << modem->Record().Describe() << sx.err;
}

}  // namespace
