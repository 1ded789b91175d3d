// Flash programmer: the run with the modem's own bootloader, from the hardware check to the
// verified flash, with both page protocols.
#include <algorithm>

#include "app/TesmarApp.h"
#include "common/Host.h"
#include "firmware/FirmwareTables.h"
#include "firmware/FlashProgram.h"
#include "firmware/LeadingNumber.h"
#include "serial/PerformanceTimer.h"

namespace {

constexpr std::uint32_t kInitReadMs = 10;
constexpr std::uint64_t kInitWaitMs = 4000;
constexpr int kInitRange = 400;
constexpr std::uint32_t kModeReplyMs = 1000;
constexpr std::uint32_t kPageReplyMs = 3000;
constexpr std::uint32_t kFinishReplyMs = 500;
constexpr std::uint32_t kVerifyReplyMs = 30000;
constexpr int kMaxResends = 4;
constexpr std::uint8_t kPageProgramFailure = 0x13;
constexpr std::uint8_t kPageChecksumError = 0x12;
constexpr int kNewProtocolVersion = 1000;

}  // namespace

int FlashProgram::RunOwnBootloader(const std::string& hardwareId) {
    // The level check is skipped when the application disables it, or when the required level is
    // the "No Hardware Level Needed" marker.
    if (!TheApp().noHardwareCheck && hardwareId != requiredLevel_ &&
        requiredLevel_ != kNoHardwareLevel) {
        const std::string text =
            "\r\nUnable to program module.\r\nIncompatible function set selected for current "
            "module.";
        Status(text);
        Host().MessageBox(text, "ERROR", MsgButtons::Ok, MsgIcon::Error);
        return kFlashIncompatible;
    }
    const std::string bootloaderId = QueryBootloaderId();
    // The number LeadingNumber takes from the id is clamped so the cast to int cannot overflow; it
    // selects the protocol and checksum encoding.
    const int version =
        static_cast<int>(std::min<std::uint64_t>(LeadingNumber(bootloaderId), 0x7FFFFFFF));
    Log("\r\nEntered programming mode");
    RequestProgrammingRate();

    Status("Initializing Modem", kInitRange);
    Send("I");
    PerformanceTimer timer;
    timer.Start();
    int reply = -1;
    // The 'I' reply is polled in 10 ms reads for up to 4 s, stepping the bar each time; the 400
    // range matches 4000 / 10 polls.
    while (reply < 0 && timer.Elapsed() < kInitWaitMs) {
        reply = ReadByte(kInitReadMs);
        Step();
    }
    if (reply != 'U') {
        Log("Initializing Modem");
        return kFlashLostBootloader;
    }

    Send("L");
    const int mode = ReadByte(kModeReplyMs);
    if (mode < 0) {
        Log("\r\nLost Communications with modem");
        return kFlashLostBootloader;
    }
    bool crcMode = false;
    // A 'U' keeps checksum mode. A byte from 1 to 127 selects CRC mode. Anything else also keeps
    // checksum mode, after the line is purged.
    if (mode != 'U') {
        radio_.Purge();
        crcMode = mode >= 1 && mode <= 127;
    }
    if (crcMode)
        image_.ComputePageCrc16();

    const int sent = SendPages(bootloaderId, version, crcMode);
    if (sent != kFlashOk)
        return sent;

    Send("F");
    // The answer to 'F' is read and not checked.
    ReadByte(kFinishReplyMs);
    Log("\r\nProgramming complete.\r\nVerifying Flash.");
    Send("C");
    const int verified = ReadByte(kVerifyReplyMs);
    // The 30 s verify time-out is replaced, so it is not left in force for later reads.
    radio_.Port().SetTimeout(kFinishReplyMs);
    if (verified == 'U') {
        Log("\r\nChecksum.. OK\r\nProgramming complete");
        return kFlashOk;
    }
    Log("\r\nFailed checksum..unable to program module");
    return kFlashBootloaderError;
}

int FlashProgram::SendPages(const std::string& bootloaderId, int version, bool crcMode) {
    // CRC mode always uses the new protocol, whatever the version.
    const bool newProtocol = version >= kNewProtocolVersion || crcMode;
    // The new protocol numbers every page from 0 to the highest, holes included; the old
    // one sends the pages of the file with their own numbers.
    std::vector<std::uint32_t> numbers;
    if (newProtocol) {
        const std::uint32_t highest = image_.HighestPage().value_or(0);
        for (std::uint32_t k = 0; k <= highest; ++k)
            numbers.push_back(k);
    } else {
        for (const auto& [number, page] : image_.Pages())
            numbers.push_back(number);
    }
    // A page number the protocol cannot carry would overwrite another page.
    const std::uint32_t maxNumber = newProtocol && crcMode ? 0xFFFF : 0xFF;
    if (!numbers.empty() && numbers.back() > maxNumber) {
        Log("\r\nThe firmware image has more pages than the boot loader can number");
        return kFlashIncompatible;
    }
    // These two bootloader ids expect the two's-complement checksum; every other id gets the ones'
    // form.
    const bool twosComplement = bootloaderId == "100A" || bootloaderId == "100B";
    const std::uint16_t pageSize = image_.PageSize();

    Status("Programming Modem", static_cast<int>(numbers.size()));
    for (std::uint32_t number : numbers) {
        const PageRecord& page = image_.GetOrCreatePage(number);
        std::vector<std::uint8_t> packet;
        packet.reserve(page.data.size() + 5);
        packet.push_back('P');
        if (newProtocol && crcMode) {
            // The CRC form sends the page number low byte first, and the CRC is sent the same way
            // below.
            packet.push_back(static_cast<std::uint8_t>(number));
            packet.push_back(static_cast<std::uint8_t>(number >> 8));
        } else if (newProtocol) {
            packet.push_back(static_cast<std::uint8_t>(number));
        } else {
            packet.push_back(PayloadTransform(static_cast<std::uint8_t>(number)));
        }
        for (std::size_t i = 0; i < page.data.size(); ++i)
            packet.push_back(newProtocol ? page.data[i]
                                         : PayloadTransform(static_cast<std::uint8_t>(
                                               page.data[i] - static_cast<std::uint8_t>(i))));
        if (crcMode) {
            packet.push_back(static_cast<std::uint8_t>(page.crc));
            packet.push_back(static_cast<std::uint8_t>(page.crc >> 8));
        } else {
            const std::uint8_t sum = twosComplement ? page.twosChecksum : page.onesChecksum;
            // The page size is subtracted modulo 256: a sum of 0xFC with 128-byte pages gives
            // 0x7C. Only versions below 1000 also transform it.
            const auto check = static_cast<std::uint8_t>(sum - pageSize);
            packet.push_back(version < kNewProtocolVersion ? PayloadTransform(check) : check);
        }
        const int result = SendPage(packet);
        if (result != kFlashOk)
            return result;
        Step();
    }
    return kFlashOk;
}

// Program failures (0x13) and checksum errors (0x12) are counted apart, each allowing four
// resends, so five sends in all. Any other byte is taken as success, and silence ends the run.
int FlashProgram::SendPage(const std::vector<std::uint8_t>& packet) {
    int programFailures = 0;
    int checksumErrors = 0;
    for (;;) {
        Send(packet);
        const int reply = ReadByte(kPageReplyMs);
        if (reply < 0) {
            Log("\r\nLost Communications with modem");
            return kFlashLostBootloader;
        }
        if (reply == kPageProgramFailure) {
            if (programFailures == kMaxResends) {
                Log("\r\nPage program failure\r\nExceeded number of retries.");
                return kFlashPageVerify;
            }
            ++programFailures;
            Log("\r\nPage program failure\r\n Reprogramming page");
            continue;
        }
        if (reply == kPageChecksumError) {
            if (checksumErrors == kMaxResends) {
                Log("\r\nChecksum error");
                return kFlashChecksumError;
            }
            ++checksumErrors;
            continue;
        }
        return kFlashOk;
    }
}
