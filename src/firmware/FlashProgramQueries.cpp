// Flash programmer: entering the bootloader and asking it who it is, which hardware it runs
// on and at which rate it takes the image.
#include <cstdlib>

#include "app/TesmarApp.h"
#include "common/Text.h"
#include "firmware/FirmwareTables.h"
#include "firmware/FlashProgram.h"
#include "firmware/LeadingNumber.h"
#include "serial/PerformanceTimer.h"

namespace {

// Timeouts here are in milliseconds. kEmberProbeMs bounds the whole Ember probe, and kResetBreakMs
// is how long the break is held, plus one.
constexpr std::uint32_t kIdentityReadMs = 50;
constexpr std::size_t kMaxIdentityBytes = 256;
constexpr std::uint32_t kEmberBaud = 115200;
constexpr std::uint32_t kEmberProbeReadMs = 100;
constexpr std::uint64_t kEmberProbeMs = 2500;
constexpr std::uint32_t kHardwareReplyMs = 1000;
constexpr std::size_t kHardwareReplyBytes = 17;
constexpr std::uint32_t kRateReplyMs = 150;
constexpr std::uint32_t kRateNextByteMs = 10;
constexpr int kRateReplyBytes = 8;
constexpr std::uint32_t kResetBreakMs = 2000;
constexpr const char* kFixedAccessCode = "3B7E";

// Identities that give a two-byte hardware reply instead of the longer reply read further down.
bool IsOldIdentity(const std::string& id) {
    return id == "100A" || id == "100B";
}

// The byte read as a signed value in decimal, so 0xFE gives "-2" and 0x18 gives "24".
std::string Signed(std::uint8_t b) {
    return std::to_string(static_cast<int>(static_cast<std::int8_t>(b)));
}

}  // namespace

int FlashProgram::EnterBootloader() {
    if (needCommandMode_) {
        if (!radio_.EnterCommandMode(false))
            return kFlashNoCommandMode;
    } else if (!radio_.ApiMode()) {
        // Without command mode, a probe tells the states apart. 'U' is the bootloader. After 'O',
        // the two following bytes are drained and the input purged. Silence or any other byte goes
        // to the identity probe, and there only an Ember prompt counts as entered.
        Send("AT\r");
        const int reply = ReadByte(radio_.ResponseTimeout());
        if (reply == 'U')
            return kFlashOk;  // the bootloader already answers
        if (reply == 'O') {
            ReadByte(radio_.ResponseTimeout());
            ReadByte(radio_.ResponseTimeout());
            radio_.Purge();
        } else {
            return QueryBootloaderId() == "ember" ? kFlashOk : kFlashNoBootloader;
        }
    }
    // With no application running, command mode is enough, and the access code and reset below are
    // skipped.
    if (!appRunning_)
        return kFlashOk;

    std::string serialLow;
    radio_.QueryCommand("ATSL\r", serialLow);
    if (serialLow.empty()) {
        radio_.ExitCommandMode();
        return kFlashNoCommandMode;
    }
    // The access code is fixed when programFlagR is set. Otherwise it comes from the low 16 bits
    // of the hex serial: serial text "1234ABCD" gives (0xABCD + kAccessCodeConstant) % 0x4000 in
    // upper-case hex, so it has at most four digits.
    std::string code = kFixedAccessCode;
    if (!TheApp().programFlagR) {
        const unsigned long serial = std::strtoul(serialLow.c_str(), nullptr, 16);
        code =
            Format("%X", static_cast<unsigned>(((serial & 0xFFFF) + kAccessCodeConstant) % 0x4000));
    }
    // An accepted code is success at once. Only a refused one leads on to ATFR and the reset.
    if (radio_.SendCommand("AT%P", code))
        return kFlashOk;
    if (!radio_.SendCommand("ATFR")) {
        radio_.ExitCommandMode();
        return kFlashNoBootloader;
    }
    // Reset with the break held: the modem starts into its bootloader.
    CCommPort& port = radio_.Port();
    port.RaiseDtr();
    port.LowerRts();
    port.SetBreak();
    PerformanceTimer timer;
    timer.Delay(kResetBreakMs + 1);
    port.ClearBreak();
    port.LowerRts();
    return kFlashOk;
}

std::string FlashProgram::QueryBootloaderId() {
    // The caller's timeout is restored before each of the three returns.
    const std::uint32_t saved = radio_.Port().Timeout();
    Send("B");
    std::string text;
    // At most 256 bytes are read. NUL bytes are dropped, and a 50 ms silence ends the read. A 'U'
    // returns the text so far, including the 'U'.
    for (std::size_t n = 0; n < kMaxIdentityBytes; ++n) {
        const int b = ReadByte(kIdentityReadMs);
        if (b < 0)
            break;
        if (b == 0)
            continue;
        text += static_cast<char>(b);
        if (b == 'U') {
            radio_.Port().SetTimeout(saved);
            return text;
        }
    }
    // A reply without a 'U' still counts when an old identity appears anywhere in it.
    if (text.find("100A") != std::string::npos || text.find("100B") != std::string::npos) {
        radio_.Port().SetTimeout(saved);
        return text;
    }

    // No answer of the modem's own bootloader: does an Ember menu prompt at 115200 baud?
    radio_.SetBaudRate(kEmberBaud);
    radio_.ApplyPortSettings();
    PerformanceTimer timer;
    timer.Start();
    bool prompt = false;
    // Each pass sends a carriage return and reads until a 100 ms silence or until 2.5 s have
    // passed since the start. Passes repeat until a '>' is seen or the time is up.
    do {
        Send("\r");
        while (timer.Elapsed() < kEmberProbeMs) {
            const int b = ReadByte(kEmberProbeReadMs);
            if (b < 0)
                break;
            if (b == '>')
                prompt = true;
        }
    } while (!prompt && timer.Elapsed() < kEmberProbeMs);
    radio_.Port().SetTimeout(saved);
    return prompt ? "ember" : "";
}

int FlashProgram::QueryHardwareId(std::string& identifier) {
    identifier.clear();
    const std::string id = QueryBootloaderId();
    Send("V");
    // A non-zero second byte is the level as a signed number. Otherwise the high nibble of the
    // first byte is used. A "0" is then appended, so 0x35 and 0x00 give "30".
    if (IsOldIdentity(id)) {
        std::uint8_t reply[2] = {};
        std::uint32_t got = 0;
        radio_.Port().SetTimeout(radio_.ResponseTimeout());
        radio_.Read(reply, 2, &got);
        if (got < 2)
            return kFlashLostBootloader;
        const auto b0 = static_cast<std::int8_t>(reply[0]);
        identifier = reply[1] != 0 ? Signed(reply[1]) : std::to_string(b0 >> 4);
        identifier += "0";
        return kFlashOk;
    }
    // For Ember no reply is read, and the identifier is fixed.
    if (id == "ember") {
        identifier = "251";
        return kFlashOk;
    }
    std::uint8_t reply[kHardwareReplyBytes] = {};
    std::uint32_t got = 0;
    radio_.Port().SetTimeout(kHardwareReplyMs);
    radio_.Read(reply, kHardwareReplyBytes, &got);
    radio_.Purge();
    // The identifier is taken from bytes 1 and 4: a shorter reply cannot give it.
    if (got < 5)
        return kFlashLostBootloader;
    // Byte 1 unsigned and byte 4 signed are joined as text, so 0x19 and 0x01 give "251".
    identifier = std::to_string(reply[1]) + Signed(reply[4]);
    return kFlashOk;
}

void FlashProgram::RequestProgrammingRate() {
    if (TheApp().noBaudChange)
        return;
    Send(TheApp().altBaudCommand ? "X" : "R");
    std::string text;
    // The first byte may take 150 ms. Once 'U' arrives, each later byte must follow within 10 ms,
    // and at most eight bytes are kept.
    std::uint32_t timeout = kRateReplyMs;
    for (int n = 0; n < kRateReplyBytes; ++n) {
        const int b = ReadByte(timeout);
        if (b < 0)
            break;
        text += static_cast<char>(b);
        if (b == 'U')
            timeout = kRateNextByteMs;
    }
    // A reply of one byte or none, such as a bare 'U', holds no rate.
    if (text.size() <= 1)
        return;
    Log(Format("Loading firmware at %s\r\n", text.c_str()));
    // Reading stops at the first non-digit, so "57600U" gives 57600. The result can overshoot 32
    // bits by at most one digit, which the check below turns away.
    const std::uint64_t baud = LeadingNumber(text);
    // A reply without a rate leaves the line as it is.
    if (baud == 0 || baud > 0xFFFFFFFFu)
        return;
    radio_.SetBaudRate(static_cast<std::uint32_t>(baud));
    radio_.ApplyPortSettings();
}
