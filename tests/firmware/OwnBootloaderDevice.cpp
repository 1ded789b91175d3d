// Scripted modem with the maker's own bootloader.
#include "OwnBootloaderDevice.h"

#include <cstdio>

#include "firmware/FirmwareTables.h"

namespace {

// The rate the bootloader talks at. A device configured to start in the bootloader opens at this
// rate, and `EnterBootloader` switches to it.
constexpr std::uint32_t kBootloaderRate = 38400;

// Reads the decimal digits at the start of the text and stops at the first other character. For
// example, "115200U" gives 115200, "1001U" gives 1001, "100A" gives 100, and "U" or "" gives 0. It
// stops adding digits once the value passes 100000000, so the next step cannot overflow an int.
int LeadingDigits(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 100000000)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// Finds the inverse by trying all 256 inputs of `PayloadTransform` and returning the first that
// maps to `b`. If no input maps to `b`, the result is 0.
std::uint8_t PayloadInverse(std::uint8_t b) {
    for (int v = 0; v < 256; ++v)
        if (PayloadTransform(static_cast<std::uint8_t>(v)) == b)
            return static_cast<std::uint8_t>(v);
    return 0;
}

// Processes bits MSB first, starting from 0, with no reflection and no final XOR. For each data
// bit, the CRC's top bit is compared with the bit, the CRC is shifted left, and the polynomial is
// XORed in when the two bits differed. Empty input gives 0.
std::uint16_t BitwiseCrc16(const std::vector<std::uint8_t>& bytes, std::uint16_t polynomial) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((crc >> 15) & 1) != ((b >> bit) & 1);
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top)
                crc ^= polynomial;
        }
    }
    return crc;
}

// The base rate is chosen from `config` before it is moved into `config_`; base classes are
// initialised before members, so `config` is still whole at that point. An empty hardware reply
// becomes 17 zero bytes with 0x01 at index 0 and 24 at index 1. `Start` comes last, once every
// field it serves is set.
COwnBootloaderDevice::COwnBootloaderDevice(SOwnBootloaderConfig config)
    : CPtyDevice(config.startInBootloader ? kBootloaderRate : config.appRate),
      config_(std::move(config)) {
    bootloader_ = config_.startInBootloader;
    commandMode_ = config_.startInCommandMode;
    if (config_.hardwareReply.empty()) {
        config_.hardwareReply.assign(17, 0);
        config_.hardwareReply[0] = 0x01;
        config_.hardwareReply[1] = 24;
    }
    Start();
}

// `Stop` runs in the destructor body, before any member is destroyed.
COwnBootloaderDevice::~COwnBootloaderDevice() {
    Stop();
}

// Reads the serial as hex, where `std::stoul` throws if there is no hex digit at all. It adds
// `kAccessCodeConstant` to the low 16 bits and keeps the sum modulo 0x4000, so the code is 0 to
// 3FFF. The result is printed as upper-case hex without leading zeros.
std::string COwnBootloaderDevice::AccessCodeFor(const std::string& serialLow) {
    const unsigned long serial = std::stoul(serialLow, nullptr, 16);
    char text[16];
    std::snprintf(text, sizeof text, "%X",
                  static_cast<unsigned>(((serial & 0xFFFF) + kAccessCodeConstant) % 0x4000));
    return text;
}

// This accessor and the ones after it take `mutex_` and return by value, so a test gets its own
// copy while the device keeps handling bytes.
std::map<std::uint32_t, std::vector<std::uint8_t>> COwnBootloaderDevice::Flash() {
    std::lock_guard lock(mutex_);
    return flash_;
}

std::vector<std::uint32_t> COwnBootloaderDevice::PagesInOrder() {
    std::lock_guard lock(mutex_);
    return order_;
}

std::string COwnBootloaderDevice::Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::vector<std::string> COwnBootloaderDevice::AtLines() {
    std::lock_guard lock(mutex_);
    return atLines_;
}

int COwnBootloaderDevice::PacketsReceived() {
    std::lock_guard lock(mutex_);
    return packets_;
}

int COwnBootloaderDevice::BadPackets() {
    std::lock_guard lock(mutex_);
    return badPackets_;
}

bool COwnBootloaderDevice::InBootloader() {
    std::lock_guard lock(mutex_);
    return bootloader_;
}

void COwnBootloaderDevice::OnByte(std::uint8_t byte) {
    if (bootloader_)
        OnBootloaderByte(byte);
    else
        OnApplicationByte(byte);
}

// Outside command mode, only runs of '+' matter, and any other byte empties the run. The third '+'
// in a row switches to command mode and answers "OK" without checking any guard time. In command
// mode, LF is dropped, CR ends a line, and every other byte is buffered.
void COwnBootloaderDevice::OnApplicationByte(std::uint8_t byte) {
    if (!commandMode_) {
        // Three command characters make the escape sequence.
        plusRun_ = byte == '+' ? plusRun_ + '+' : "";
        if (plusRun_.size() == 3) {
            plusRun_.clear();
            commandMode_ = true;
            Send("OK\r");
        }
        return;
    }
    if (byte == '\n')
        return;
    if (byte != '\r') {
        line_ += static_cast<char>(byte);
        return;
    }
    // The buffer is copied and cleared before the line is handled, so the next line starts empty
    // whatever the handler does.
    const std::string line = line_;
    line_.clear();
    OnCommandLine(line);
}

// Every line is recorded, including unknown ones, which are answered "ERROR". `ATSL` gets no
// answer at all when `serialLow` is empty. `AT%P` is taken only when codes are accepted and a
// serial exists, and either the computed code or "3B7E" matches. `ATCN` returns to data mode.
void COwnBootloaderDevice::OnCommandLine(const std::string& line) {
    atLines_.push_back(line);
    if (line == "AT") {
        Send("OK\r");
    } else if (line == "ATSL") {
        if (!config_.serialLow.empty())
            Send(config_.serialLow + "\r");
    } else if (line.rfind("AT%P", 0) == 0) {
        const std::string code = line.substr(4);
        if (config_.acceptAccessCode && !config_.serialLow.empty() &&
            (code == AccessCodeFor(config_.serialLow) || code == "3B7E")) {
            Send("OK\r");
            EnterBootloader();
        } else {
            Send("ERROR\r");
        }
    } else if (line == "ATFR") {
        if (config_.resetOnFr) {
            Send("OK\r");
            EnterBootloader();
        } else {
            Send("ERROR\r");
        }
    } else if (line == "ATCN") {
        Send("OK\r");
        commandMode_ = false;
    } else {
        Send("ERROR\r");
    }
}

// Sets the flag first and then switches the line rate. `commandMode_` is left as it is.
void COwnBootloaderDevice::EnterBootloader() {
    bootloader_ = true;
    SetLineRate(kBootloaderRate);
}

int COwnBootloaderDevice::Version() const {
    return LeadingDigits(config_.identity);
}

// CRC mode means the "L" reply was 1 to 127 but not 'U', which lies inside that range and so is
// excluded on its own. A reply of 0 or 0x80 and above means no CRC. Before any "L" arrives,
// `mode_` is 'U', so the answer is false.
bool COwnBootloaderDevice::CrcMode() const {
    return mode_ != 'U' && mode_ >= 1 && mode_ <= 127;
}

// The new protocol applies from version 1000 up, or in CRC mode at any version. For example,
// "1001U" uses the new protocol, "234U" uses the old one unless CRC mode is on, and "100A" reads
// as 100 and so uses the old one.
bool COwnBootloaderDevice::NewProtocol() const {
    return Version() >= 1000 || CrcMode();
}

// A silent bootloader drops every byte, including packet bytes. While a packet is open, bytes are
// collected until header, page and check are all in. With 64-byte pages, that is 2+64+2 = 68 bytes
// in CRC mode and 1+64+1 = 66 bytes otherwise.
void COwnBootloaderDevice::OnBootloaderByte(std::uint8_t byte) {
    if (config_.silent)
        return;
    if (inPacket_) {
        packet_.push_back(byte);
        const std::size_t header = NewProtocol() && CrcMode() ? 2 : 1;
        const std::size_t check = CrcMode() ? 2 : 1;
        if (packet_.size() == header + config_.pageSize + check) {
            inPacket_ = false;
            OnPacket();
        }
        return;
    }
    // Each command is logged by its letter, and any other byte is logged as '?'.
    switch (byte) {
        case 'B':
            commands_ += 'B';
            Send(config_.identity);
            break;
        case 'V':
            commands_ += 'V';
            Send(config_.hardwareReply);
            break;
        case 'R':
        case 'X':
            commands_ += static_cast<char>(byte);
            if (!config_.rateReply.empty()) {
                Send(config_.rateReply);
                // Switches only when the reply starts with a number. A bare "U" reads as 0, so the
                // rate stays.
                if (const int rate = LeadingDigits(config_.rateReply); rate > 0)
                    SetLineRate(static_cast<std::uint32_t>(rate));
            }
            break;
        case 'I':
            commands_ += 'I';
            if (!config_.silentInit)
                Send("U");
            break;
        case 'L':
            commands_ += 'L';
            // The mode is stored even when no answer is sent, so the packets that follow use it.
            mode_ = config_.modeReply;
            if (!config_.silentMode)
                Send(std::vector<std::uint8_t>{config_.modeReply});
            break;
        case 'P':
            commands_ += 'P';
            inPacket_ = true;
            packet_.clear();
            break;
        case 'F':
            commands_ += 'F';
            Send("U");
            break;
        case 'C':
            commands_ += 'C';
            Send(config_.failVerify ? "X" : "U");
            break;
        default:
            commands_ += '?';
            if (config_.answerUnknownWithU)
                Send("U");
            break;
    }
}

// Every packet is counted, even those that are then ignored because of `silentPages`.
void COwnBootloaderDevice::OnPacket() {
    ++packets_;
    if (config_.silentPages)
        return;
    const bool newProtocol = NewProtocol();
    const bool crc = CrcMode();
    std::size_t at = 0;
    std::uint32_t number = 0;
    // The new protocol in CRC mode sends the page number as two bytes, low byte first. Otherwise
    // it is one byte, which the old protocol sends transformed.
    if (newProtocol && crc) {
        number = packet_[0] | (packet_[1] << 8);
        at = 2;
    } else {
        number = newProtocol ? packet_[0] : PayloadInverse(packet_[0]);
        at = 1;
    }
    std::vector<std::uint8_t> data(config_.pageSize);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t b = packet_[at + i];
        // The old protocol is undone byte by byte as the inverse plus the byte's index, wrapping
        // at 256.
        data[i] = newProtocol ? b : static_cast<std::uint8_t>(PayloadInverse(b) + i);
    }
    at += data.size();
    bool good = false;
    if (crc) {
        // The sent CRC is low byte first and covers the decoded data only.
        const std::uint16_t sent = static_cast<std::uint16_t>(packet_[at] | (packet_[at + 1] << 8));
        good = sent == BitwiseCrc16(data, 0x8005);
    } else {
        std::uint8_t sum = 0;
        for (std::uint8_t b : data)
            sum = static_cast<std::uint8_t>(sum + b);
        // The 100A and 100B generations check the two's complement, all others the ones'.
        const bool twos = config_.identity == "100A" || config_.identity == "100B";
        // The expected checksum is the byte sum, negated or complemented, minus the low byte of
        // the page size. For example, with a sum of 0x10 and 64-byte pages, the ones' complement
        // gives 0xEF-0x40 = 0xAF and the two's complement gives 0xF0-0x40 = 0xB0.
        const auto expected =
            static_cast<std::uint8_t>((twos ? -sum : ~sum) - (config_.pageSize & 0xFF));
        const std::uint8_t sent = Version() < 1000 ? PayloadInverse(packet_[at]) : packet_[at];
        good = sent == expected;
    }
    // A bad packet is answered 0x12 and does not count as an attempt for its page.
    if (!good) {
        ++badPackets_;
        Send(std::vector<std::uint8_t>{0x12});
        return;
    }
    // Attempts are counted per page number, and only good packets count. With 4 program failures
    // and 4 checksum errors, attempts 1-4 get 0x13, attempts 5-8 get 0x12, and the 9th is stored.
    const int attempt = ++attempts_[number];
    if (attempt <= config_.programFailures) {
        Send(std::vector<std::uint8_t>{0x13});
        return;
    }
    if (attempt <= config_.programFailures + config_.checksumErrors) {
        Send(std::vector<std::uint8_t>{0x12});
        return;
    }
    // A later good packet for the same page overwrites it, and `order_` gains one entry for each
    // page stored.
    flash_[number] = data;
    order_.push_back(number);
    Send("U");
}
