// AT command exchange: port operations, command mode, commands and replies, binary commands.
#include "modem/Radio.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "common/Text.h"
#include "serial/PerformanceTimer.h"

namespace {

// Each query byte is awaited up to 600 ms, and a query makes at most 48 reads, empty ones
// included.
constexpr std::uint32_t kQueryReadTimeoutMs = 600;
constexpr int kQueryMaxReads = 48;
// Response time-out used while ExitCommandMode sends its command. In API mode it bounds the wait
// for the answer frame.
constexpr std::uint32_t kExitTimeoutMs = 1001;
// Silence on the line that ends a non-AT block: 400 empty reads of this length.
constexpr std::uint32_t kHexBlockReadTimeoutMs = 10;
constexpr int kHexBlockEmptyReads = 400;

int HexFigure(char c) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Digits give 0 to 9, and letters of either case count from 'A' as 10.
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

}  // namespace

CRadio::CRadio() {
    // The port starts at 19200 baud until a caller changes settings_.
    settings_.baudRate = 19200;
    port_.SetTimeout(responseTimeoutMs_);
}

bool CRadio::ApplyPortSettings() {
    return port_.ApplySettings(settings_);
}

bool CRadio::ApplyBaudRate(std::uint32_t baud) {
    settings_.baudRate = baud;
    return ApplyPortSettings();
}

bool CRadio::Open() {
    // isOpen_ is set before the attempt and cleared on failure. The port time-out is set again
    // after the open attempt either way.
    isOpen_ = true;
    if (!port_.Open(portName_, settings_))
        isOpen_ = false;
    port_.SetTimeout(responseTimeoutMs_);
    return isOpen_;
}

void CRadio::Close() {
    port_.Close();
    isOpen_ = false;
}

void CRadio::SetResponseTimeout(std::uint32_t ms) {
    responseTimeoutMs_ = ms;
    // Unlike the direct port_.SetTimeout calls, this also changes the time-out that the reading
    // methods restore after their own shorter ones.
    port_.SetTimeout(ms);
}

int CRadio::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* got) {
    return port_.Read(count, buffer, got);
}

int CRadio::Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written) {
    return port_.Write(count, bytes, false, written);
}

int CRadio::WriteAndWait(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written) {
    return port_.Write(count, bytes, true, written);
}

void CRadio::WriteText(const std::string& text) {
    std::uint32_t written = 0;
    Write(reinterpret_cast<const std::uint8_t*>(text.data()),
          static_cast<std::uint32_t>(text.size()), &written);
}

void CRadio::CopySettingsFrom(CRadio& other) {
    portName_ = other.portName_;
    responseTimeoutMs_ = other.responseTimeoutMs_;
    settings_ = other.settings_;
    guardTimeAfterMs_ = other.guardTimeAfterMs_;
    guardTimeBeforeMs_ = other.guardTimeBeforeMs_;
    commandChar_ = other.commandChar_;
    apiMode_ = other.apiMode_;
    apiEscaping_ = other.apiEscaping_;
    port_.CopyFrom(other.port_);
    isOpen_ = false;
}

void CRadio::SetGuardTimes(std::uint16_t guardTimeAfterMs, std::uint16_t guardTimeBeforeMs,
                           std::uint8_t commandChar) {
    guardTimeAfterMs_ = guardTimeAfterMs;
    guardTimeBeforeMs_ = guardTimeBeforeMs;
    commandChar_ = commandChar;
    // The response time-out follows the guard time that comes after the command characters.
    SetResponseTimeout(guardTimeAfterMs);
}

bool CRadio::EnterCommandMode(bool forceAtSequence) {
    PerformanceTimer timer;
    // In API mode a "VR" query answered with a value already proves command access. Otherwise API
    // mode is dropped, and the recursive call takes the AT path below because apiMode_ is now
    // false. So it recurses at most once, and the guard time is waited twice.
    if (!forceAtSequence && apiMode_) {
        std::string version;
        if (ApiQuery("VR", version) && !version.empty())
            return true;
        apiMode_ = false;
        timer.Delay(guardTimeBeforeMs_ + 10u);
        return EnterCommandMode(false);
    }

    // The modem takes the command characters only after a silent guard time.
    timer.Delay(guardTimeBeforeMs_ + 10u);
    // Drops stale input so an earlier reply is not read as the "OK".
    Purge();
    // Example: commandChar_ '+' sends "+++".
    const std::string sequence(3, static_cast<char>(commandChar_));
    WriteText(sequence);
    if (WaitForOk(guardTimeAfterMs_ + 200u) == kReplyOk)
        return true;

    // No "OK": a modem in API mode (perhaps with its escape sequence disabled) answers frames.
    std::string version;
    if (!ApiQuery("VR", version))
        return false;
    // API mode is kept whenever a response frame came back, even one with an empty value. Only a
    // non-empty version counts as success.
    apiMode_ = true;
    return !version.empty();
}

int CRadio::WaitForOk(std::uint32_t timeoutMs) {
    // The port time-out bounds each single read; timeoutMs counted from the start bounds the whole
    // wait.
    port_.SetTimeout(timeoutMs);
    PerformanceTimer timer;
    timer.Start();
    std::string line;
    int result = kReplyOther;
    // got starts at 1 so at least one read is made even with a zero time-out. The elapsed time is
    // checked only after a read that got nothing.
    std::uint32_t got = 1;
    for (;;) {
        if (got == 0 && timer.Elapsed() >= timeoutMs)
            break;
        std::uint8_t byte = 0;
        // A device that is gone cannot answer any more.
        if (port_.Read(1, &byte, &got) != 0)
            break;
        if (got == 0)
            continue;
        // A carriage return ends the line only once two characters are there; an earlier one
        // becomes part of the line. The suffix test still finds "OK" after it, while "ERROR" must
        // be the whole line.
        if (byte == '\r' && line.size() >= 2) {
            if (line.compare(line.size() - 2, 2, "OK") == 0)
                result = kReplyOk;
            else if (line == "ERROR")
                result = kReplyError;
            break;
        }
        line += static_cast<char>(byte);
    }
    port_.SetTimeout(responseTimeoutMs_);
    return result;
}

bool CRadio::SendCommand(const std::string& command, const std::optional<std::string>& parameter,
                         ValueFormat format) {
    // In API mode the parameter goes out as value bytes in the given format. No parameter gives an
    // empty value, that is no bytes.
    if (apiMode_)
        return ApiSetCommand(command, parameter.value_or(""), format);
    std::string text = command;
    if (parameter)
        text = TrimRight(text) + *parameter;
    // A text containing "ATWR" in any case gets 1000 ms for its "OK"; all other texts get 550 ms.
    const std::uint32_t timeout = ToUpper(text).find("ATWR") != std::string::npos ? 1000 : 550;
    WriteText(text + "\r");
    return WaitForOk(timeout) == kReplyOk;
}

bool CRadio::QueryCommand(const std::string& command, std::string& reply, ValueFormat format) {
    if (apiMode_)
        return ApiQuery(command, reply, format);
    port_.SetTimeout(kQueryReadTimeoutMs);
    // The command line goes out up to its carriage return, also for three-letter commands.
    const std::size_t cr = command.find('\r');
    WriteText(cr == std::string::npos ? command : command.substr(0, cr + 1));

    std::string text;
    bool anything = false;
    bool echoSeen = false;
    // At most 48 reads, counting the empty reads after the first character. An empty read before
    // any character ends the query.
    for (int reads = 0; reads < kQueryMaxReads; ++reads) {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        if (port_.Read(1, &byte, &got) != 0)
            break;
        if (got == 0) {
            // This also happens right after an echo line was cleared, giving an empty reply that
            // still counts as answered.
            if (text.empty())
                break;
            continue;
        }
        anything = true;
        if (byte == '\r') {
            // A modem that echoes sends the command line back first; the value follows it.
            if (!echoSeen && text.size() >= 4 && text[1] == 'T') {
                echoSeen = true;
                text.clear();
                continue;
            }
            break;
        }
        text += static_cast<char>(byte);
    }
    reply = anything ? text : std::string();
    port_.SetTimeout(responseTimeoutMs_);
    return anything;
}

void CRadio::ExitCommandMode() {
    const std::uint32_t saved = responseTimeoutMs_;
    SetResponseTimeout(kExitTimeoutMs);
    SendCommand(apiMode_ ? "ATAC" : "ATCN");
    SetResponseTimeout(saved);
}

void CRadio::ReadHardwareVersion(std::string& typeCode, std::uint32_t& remaining) {
    std::string reply;
    if (!QueryCommand("ATHV\r", reply) || reply.empty())
        return;
    SplitHardwareVersion(reply, typeCode, remaining);
}

void SplitHardwareVersion(const std::string& reply, std::string& typeCode,
                          std::uint32_t& remaining) {
    if (reply.empty())
        return;
    // An "ERROR" reply clears remaining and leaves typeCode unchanged.
    if (reply == "ERROR") {
        remaining = 0;
        return;
    }
    unsigned code = static_cast<unsigned>(HexFigure(reply[0]));
    // Example: "1941" gives code 0x19, so typeCode is "25", and remaining is 0x941. A reply of
    // three characters or fewer uses only the first figure, so "19A" gives "1". remaining is
    // always read from the second character on, overlapping the code's second figure.
    if (reply.size() > 3)
        code = (code * 16 + static_cast<unsigned>(HexFigure(reply[1]))) & 0xFF;
    typeCode = Format("%u", code);
    remaining = static_cast<std::uint32_t>(std::strtoul(reply.c_str() + 1, nullptr, 16));
}

std::uint16_t CRadio::ReadHexBlock(std::uint8_t* buffer, std::uint32_t count) {
    // Each reply line holds one hexadecimal byte value. "OK" ends the block, and "ERROR" discards
    // what was stored.
    port_.SetTimeout(kHexBlockReadTimeoutMs);
    WriteText("AT%F0\r");
    std::uint32_t stored = 0;
    std::string line;
    int emptyReads = 0;
    std::uint32_t result = 0;
    bool done = false;
    while (!done && stored < count) {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        if (port_.Read(1, &byte, &got) != 0)
            break;
        if (got == 0) {
            if (++emptyReads >= kHexBlockEmptyReads)
                break;
            continue;
        }
        if (byte != '\r') {
            line += static_cast<char>(byte);
            continue;
        }
        if (line == "OK") {
            done = true;
        } else if (line == "ERROR") {
            stored = 0;
            done = true;
        } else {
            // Example: line "3F" stores 0x3F; a line with no hexadecimal figures stores 0. The
            // count of empty reads restarts only after a stored line.
            buffer[stored++] = static_cast<std::uint8_t>(std::strtoul(line.c_str(), nullptr, 16));
            emptyReads = 0;
        }
        line.clear();
    }
    result = stored;
    // A full buffer ends the block early: the rest of it, up to its "OK", is read and dropped,
    // or it would be taken as the answer to the next command.
    while (!done && stored == count && emptyReads < kHexBlockEmptyReads) {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        if (port_.Read(1, &byte, &got) != 0)
            break;
        if (got == 0) {
            ++emptyReads;
            continue;
        }
        emptyReads = 0;
        if (byte != '\r') {
            line += static_cast<char>(byte);
            continue;
        }
        done = line == "OK" || line == "ERROR";
        line.clear();
    }
    port_.SetTimeout(responseTimeoutMs_);
    return static_cast<std::uint16_t>(result);
}

void CRadio::SelectRssiCommand(bool useDb) {
    // Choosing "ATRS" marks the reading as scaled, which changes both the binary code and the
    // conversion in ReadRssi.
    rssiCommand_ = useDb ? "ATDB\r" : "ATRS\r";
    rssiScaled_ = !useDb;
}

int CRadio::SendBinaryCommand(std::uint8_t code) {
    const std::uint32_t saved = responseTimeoutMs_;
    port_.SetTimeout(50);
    responseTimeoutMs_ = 100;
    port_.ArmCtsWait();
    port_.LowerRts();
    // The steps run in this order: arm the CTS wait, lower RTS, write the code with its top bit
    // set (0x1C becomes 0x9C), wait for CTS, then raise RTS.
    const std::uint8_t byte = static_cast<std::uint8_t>(code | 0x80);
    std::uint32_t written = 0;
    Write(&byte, 1, &written);
    const int cts = port_.WaitForCts();
    port_.RaiseRts();
    SetResponseTimeout(saved);
    // Any WaitForCts result other than -1 counts as done.
    return cts == -1 ? -2 : 1;
}

int CRadio::ReadRssi(std::uint32_t& value) {
    if (binaryMode_) {
        // The binary code is 0x1C for the scaled reading and 0x36 otherwise. The two reply bytes
        // come low byte first.
        SendBinaryCommand(rssiScaled_ ? 0x1C : 0x36);
        port_.SetTimeout(210);
        std::uint8_t low = 0, high = 0;
        std::uint32_t gotLow = 0, gotHigh = 0;
        port_.Read(1, &low, &gotLow);
        port_.Read(1, &high, &gotHigh);
        port_.SetTimeout(responseTimeoutMs_);
        // Only a missing low byte is an error; a missing high byte leaves high at 0.
        if (gotLow == 0)
            return -2;
        const int v = low | (high << 8);
        // Scaled example: v = 22 gives 100, and v = 49 gives 100 - 60 = 40.
        value = rssiScaled_
                    ? static_cast<std::uint32_t>(100 + std::trunc(((v - 22) / 27.0) * -60.0))
                    : static_cast<std::uint32_t>(v);
        return 0;
    }
    // If command mode cannot be entered, value is left unchanged and 0 is still returned. A
    // hexadecimal reply such as "28" gives 40.
    if (EnterCommandMode(false)) {
        std::string reply;
        QueryCommand(rssiCommand_, reply);
        ExitCommandMode();
        if (reply == "ERROR")
            return -1;
        value = static_cast<std::uint32_t>(std::strtoul(reply.c_str(), nullptr, 16));
    }
    return 0;
}
