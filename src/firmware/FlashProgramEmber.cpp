// Flash programmer: the Ember bootloader, whose menu takes the image by XMODEM with CRC.
#include "firmware/FlashProgram.h"
#include "serial/PerformanceTimer.h"

namespace {

constexpr std::uint32_t kEmberBaud = 115200;
constexpr std::uint32_t kFirstReplyMs = 1000;
constexpr std::uint32_t kMoreReplyMs = 500;
constexpr std::uint32_t kNextByteMs = 60;
constexpr std::uint64_t kReplyWindowMs = 3200;
constexpr std::uint32_t kBlockReplyMs = 10000;
constexpr std::uint32_t kDrainReadMs = 10;
constexpr std::uint32_t kEndReadMs = 100;
constexpr std::uint64_t kEndWindowMs = 1000;
// Number of NAKs for one block after which the block is given up.
constexpr int kMaxNaks = 10;
// A line that never falls silent must not keep the run waiting for ever.
constexpr int kMaxDiscarded = 4096;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;

}  // namespace

int FlashProgram::RunEmber() {
    // The line is switched to the Ember rate before the menu choice is sent.
    radio_.SetBaudRate(kEmberBaud);
    radio_.ApplyPortSettings();
    // Setting the XMODEM kind first means the hole pages that GetOrCreatePage creates below also
    // get a CRC.
    image_.ComputePageCrcXmodem();

    // Menu choice 1 (upload): the receiver asks for blocks with "C".
    Send("1");
    // The menu may echo text after the choice, so bytes are read until the line falls silent for
    // 60 ms or the 3.2 s window ends. Only the last byte counts, and it must be the receiver's
    // 'C'.
    int last = ReadByte(kFirstReplyMs);
    PerformanceTimer timer;
    timer.Start();
    std::uint32_t timeout = kMoreReplyMs;
    while (timer.Elapsed() < kReplyWindowMs) {
        const int b = ReadByte(timeout);
        if (b < 0)
            break;
        last = b;
        timeout = kNextByteMs;
    }
    if (last != 'C')
        return kFlashNoBootloader;

    Status("Entered programming mode");
    const std::uint32_t highest = image_.HighestPage().value_or(0);
    Status("Programming Modem", static_cast<int>(highest + 1));
    radio_.Purge();
    // The block number is 8 bits and wraps from 255 to 0, as XMODEM numbers blocks.
    std::uint8_t block = 1;
    // Every page from 0 to the highest is sent, holes as 0xFF pages. A packet is SOH, the number,
    // its complement (block 1 gives 0x01 0xFE), the data, then the CRC high byte first.
    for (std::uint32_t k = 0; k <= highest; ++k) {
        const PageRecord& page = image_.GetOrCreatePage(k);
        std::vector<std::uint8_t> packet;
        packet.reserve(page.data.size() + 5);
        packet.push_back(kSoh);
        packet.push_back(block);
        packet.push_back(static_cast<std::uint8_t>(255 - block));
        packet.insert(packet.end(), page.data.begin(), page.data.end());
        packet.push_back(static_cast<std::uint8_t>(page.crc >> 8));
        packet.push_back(static_cast<std::uint8_t>(page.crc));
        const int result = SendEmberBlock(packet);
        if (result != kFlashOk)
            return result;
        ++block;
    }

    Send(std::vector<std::uint8_t>{kEot});
    // Whatever the receiver sends after EOT is drained for one second, so it cannot be mistaken
    // for the menu.
    timer.Start();
    while (timer.Elapsed() < kEndWindowMs)
        ReadByte(kEndReadMs);

    // The menu comes back after a good upload; choice 2 runs the new application.
    if (QueryBootloaderId() != "ember") {
        Status("Programming failed");
        return kFlashBootloaderError;
    }
    radio_.Purge();
    Send("2");
    // The reads stop at the echoed '2', at silence, or after 4096 bytes.
    for (int n = 0; n < kMaxDiscarded; ++n) {
        const int b = ReadByte(kEndReadMs);
        if (b < 0 || b == '2')
            break;
    }
    Status("Waiting for module to reset");
    return kFlashOk;
}

// Only NAK causes a resend, so a block is sent at most ten times. Any other reply or a time-out
// drains the line and gives up.
int FlashProgram::SendEmberBlock(const std::vector<std::uint8_t>& block) {
    for (int naks = 0;;) {
        Send(block);
        const int reply = ReadByte(kBlockReplyMs);
        if (reply == kAck) {
            Step();
            return kFlashOk;
        }
        if (reply == kNak) {
            if (++naks < kMaxNaks)
                continue;
            // The progress bar is stepped even for a block that failed.
            Step();
            return kFlashPageVerify;
        }
        for (int n = 0; n < kMaxDiscarded && ReadByte(kDrainReadMs) >= 0; ++n) {
        }
        return kFlashBootloaderError;
    }
}
