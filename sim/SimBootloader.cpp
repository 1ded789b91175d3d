// The modem's own bootloader: command dispatch, page packets and the image check.
#include "sim/SimBootloader.h"

#include <algorithm>
#include <array>

#include "common/Text.h"
#include "firmware/FirmwareTables.h"
#include "sim/SimCrc.h"

namespace sim {
namespace {

// Bytes of a page packet stop coming for this long: the packet is dropped as damaged.
constexpr auto kPacketByteTimeout = std::chrono::milliseconds(1000);

// The old protocol carries every byte through the payload table, nibble by nibble; the
// bootloader undoes that with the inverse table.
constexpr std::array<std::uint8_t, 16> InverseTable(const std::array<std::uint8_t, 16>& table) {
    // Built at compile time from the low nibble of each table entry, so looking up a table value
    // gives back the index it came from.
    std::array<std::uint8_t, 16> inverse{};
    for (std::uint8_t i = 0; i < 16; ++i)
        inverse[table[i] & 0x0F] = i;
    return inverse;
}
constexpr std::array<std::uint8_t, 16> kPayloadInverse = InverseTable(kPayloadTable);

// Each nibble of b is looked up on its own, high nibble first, and the two results are joined back
// into one byte.
std::uint8_t Unscramble(std::uint8_t b) {
    return static_cast<std::uint8_t>((kPayloadInverse[b >> 4] << 4) | kPayloadInverse[b & 0x0F]);
}

// Adds in an unsigned and keeps only the low 8 bits, so the result is the sum modulo 256; an empty
// vector gives 0.
std::uint8_t Sum(const std::vector<std::uint8_t>& data) {
    unsigned sum = 0;
    for (std::uint8_t b : data)
        sum += b;
    return static_cast<std::uint8_t>(sum);
}

// Each byte becomes two uppercase hex digits, separated by single spaces, so "1001U" is logged as
// "31 30 30 31 55".
std::string Hex(const std::string& bytes) {
    std::string out;
    for (char c : bytes)
        out += Format(out.empty() ? "%02X" : " %02X", static_cast<std::uint8_t>(c));
    return out;
}

// Reads digits from the start up to the first non-digit, so "100A" gives 100, "1001" gives 1001
// and a text with no leading digit gives 0; stopping once value passes 99999999 keeps value * 10 +
// 9 within 32 bits.
std::uint32_t LeadingDecimal(const std::string& text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 99999999)
            break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

}  // namespace

CSimBootloader::CSimBootloader(const SSimBootConfig& config, std::uint64_t serialNumber,
                               CSimFlash& flash, ISimLoaderPort& port)
    : config_(config), serialNumber_(serialNumber), flash_(flash), port_(port) {
    // Worked out once from the identity; firstGeneration_ and version_ then choose the reply
    // formats and the packet decoding for the bootloader's whole lifetime.
    firstGeneration_ = config_.identity == "100A" || config_.identity == "100B";
    version_ = LeadingDecimal(config_.identity);
}

// Entering again forgets an earlier "I" and any half-received packet, so programming must start
// over with "I"; queued page faults and failVerify_ are kept.
void CSimBootloader::Enter(SimTime) {
    initialized_ = false;
    inPacket_ = false;
    packet_.clear();
}

// Faults are appended, so successive calls queue in order and each later page packet takes one
// from the front.
void CSimBootloader::FailNextPages(SimPageFault fault, int count) {
    for (int i = 0; i < count; ++i)
        pageFaults_.push_back(fault);
}

// Outside a packet each byte is a command; only "P" turns inPacket_ on, and stamping lastByte_
// then makes the byte timeout run from the "P" itself.
void CSimBootloader::Receive(std::uint8_t byte, SimTime at) {
    if (!inPacket_) {
        Command(byte);
        if (inPacket_)
            lastByte_ = at;
        return;
    }
    packet_.push_back(byte);
    lastByte_ = at;
    // The packet is decoded as soon as exactly packetLength_ bytes after the "P" have arrived; no
    // terminator is read.
    if (packet_.size() == packetLength_)
        PagePacket();
}

void CSimBootloader::Tick(SimTime now) {
    // A gap of a second or more inside a packet drops it with a checksum-error reply that logs how
    // many bytes came, and the next byte is read as a command again.
    if (inPacket_ && now - lastByte_ >= kPacketByteTimeout) {
        inPacket_ = false;
        Reply(std::string(1, static_cast<char>(kChecksumError)),
              Format("P (%zu of %zu bytes)", packet_.size(), packetLength_), "incomplete");
    }
}

// Tells the caller when Tick must run to catch a stalled packet; without a packet there is no
// deadline.
std::optional<SimTime> CSimBootloader::Deadline() const {
    if (inPacket_)
        return lastByte_ + kPacketByteTimeout;
    return std::nullopt;
}

void CSimBootloader::Reply(std::string bytes, const std::string& command,
                           const std::string& detail) {
    port_.Send(bytes);
    port_.Log(command, Hex(bytes), detail);
}

void CSimBootloader::Command(std::uint8_t byte) {
    const std::string name(1, static_cast<char>(byte));
    switch (byte) {
        case 'B':
            // Only the first generation leaves off the closing "U": "100A" against "1001U".
            Reply(firstGeneration_ ? config_.identity : config_.identity + "U", name);
            return;
        case 'V':
            Reply(HardwareReply(), name);
            return;
        case 'I':
            // Programming starts: the application area is erased and no longer runs.
            flash_.EraseAll();
            port_.SetApplicationValid(false);
            // PagePacket refuses every page that arrives before this flag is set.
            initialized_ = true;
            Reply("U", name, "flash erased");
            return;
        case 'L':
            Reply(config_.crcMode ? std::string(1, '\x01') : std::string("U"), name);
            return;
        case 'P':
            inPacket_ = true;
            packet_.clear();
            // Page number, data and check: in CRC mode 2 + 128 + 2 = 132 bytes for a 128-byte
            // page, otherwise 1 + 128 + 1 = 130.
            packetLength_ =
                config_.crcMode ? 2u + config_.pageSize + 2u : 1u + config_.pageSize + 1u;
            return;
        case 'F':
            Reply("U", name);
            return;
        case 'C': {
            // failVerify_ is used up by this one "C", whether or not the real check would have
            // passed.
            const bool passes = !failVerify_ && ImageCheckPasses();
            failVerify_ = false;
            if (passes) {
                Reply("U", name, "image check passed");
                port_.SetApplicationValid(true);
                port_.StartApplication();
            } else {
                Reply(std::string(1, static_cast<char>(kChecksumError)), name,
                      "image check failed");
            }
            return;
        }
        case '\r':
        case 'M':
            Reply("U", name == "\r" ? "CR" : name);
            return;
        default:
            break;
    }
    // The rate command is tried only after the switch, so a rateCommand equal to a letter above is
    // handled as that letter; with the defaults "R" replies "115200U" before the port changes
    // rate.
    if (config_.programmingRate != 0 && byte == static_cast<std::uint8_t>(config_.rateCommand)) {
        Reply(Format("%uU", config_.programmingRate), name);
        port_.ChangeRate(config_.programmingRate);
        return;
    }
    // Unknown bytes get no reply at all, only a log entry with their hex value.
    port_.Log(Format("%02X", byte), {}, "ignored");
}

std::string CSimBootloader::HardwareReply() const {
    const auto type = static_cast<char>(config_.hardwareType);
    const auto revision = static_cast<char>(config_.hardwareRevision);
    // First generation: two bytes, the low nibble of the revision in the high nibble of the first
    // and the type in the second.
    if (firstGeneration_)
        return {static_cast<char>((config_.hardwareRevision & 0x0F) << 4), type};
    // Length, type, bootloader version, revision, serial number, page size, page count.
    std::string block{'\x11', type, static_cast<char>(version_ >> 8),
                      static_cast<char>(version_ & 0xFF), revision};
    // Eight serial-number bytes, most significant first; with the five header bytes and the four
    // below the block is 17 bytes, the 0x11 it starts with, and the version goes big-endian, so
    // 1001 is 03 E9.
    for (int shift = 56; shift >= 0; shift -= 8)
        block += static_cast<char>((serialNumber_ >> shift) & 0xFF);
    // The page count has only two bytes, so it is capped at 0xFFFF; 1024 pages are sent as 04 00.
    const std::uint32_t pages = std::min<std::uint32_t>(flash_.PageCount(), 0xFFFF);
    block += static_cast<char>(config_.pageSize >> 8);
    block += static_cast<char>(config_.pageSize & 0xFF);
    block += static_cast<char>(pages >> 8);
    block += static_cast<char>(pages & 0xFF);
    return block;
}

bool CSimBootloader::DecodePage(std::uint32_t& number, std::vector<std::uint8_t>& data) const {
    const std::size_t size = config_.pageSize;
    const std::uint8_t* p = packet_.data();
    if (config_.crcMode) {
        // In CRC mode the page number is two little-endian bytes, and the CRC, also little-endian,
        // covers only the data and not the number.
        number = p[0] | (p[1] << 8);
        data.assign(p + 2, p + 2 + size);
        const std::uint16_t crc = static_cast<std::uint16_t>(p[2 + size] | (p[3 + size] << 8));
        return crc == CrcBuypass(data);
    }
    // The first generation and versions below 1000 carry every byte through the table, including
    // the page number and the checksum.
    const bool scrambled = firstGeneration_ || version_ < 1000;
    number = scrambled ? Unscramble(p[0]) : p[0];
    data.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = scrambled ? static_cast<std::uint8_t>(Unscramble(p[1 + i]) + i) : p[1 + i];
    const std::uint8_t sum = Sum(data);
    // The first generation checks a two's-complement checksum, the others a ones'-complement.
    const auto checksum = static_cast<std::uint8_t>(firstGeneration_ ? -sum : ~sum);
    // The check byte is the complemented sum minus the page size, modulo 256: for 128-byte pages
    // whose data adds up to 0x10, ones'-complement gives 0xEF - 0x80 = 0x6F.
    const auto expected = static_cast<std::uint8_t>(checksum - size);
    const std::uint8_t got = scrambled ? Unscramble(p[1 + size]) : p[1 + size];
    return got == expected;
}

void CSimBootloader::PagePacket() {
    // Cleared first so that on every return path below the next byte is read as a command.
    inPacket_ = false;
    std::uint32_t number = 0;
    std::vector<std::uint8_t> data;
    const bool intact = DecodePage(number, data);
    const std::string name = Format("P %u", number);
    const char accepted = static_cast<char>(kAccepted);
    const char programFailure = static_cast<char>(kProgramFailure);
    // A queued fault is taken before the packet is checked, so the injected reply replaces even
    // the reply to a damaged packet.
    if (!pageFaults_.empty()) {
        const SimPageFault fault = pageFaults_.front();
        pageFaults_.pop_front();
        switch (fault) {
            case SimPageFault::ProgramFailure:
                Reply(std::string(1, programFailure), name, "injected program failure");
                return;
            case SimPageFault::ChecksumError:
                Reply(std::string(1, static_cast<char>(kChecksumError)), name,
                      "injected checksum error");
                return;
            case SimPageFault::NoReply:
                // Silence still writes a page that would have been accepted, so the host sees a
                // lost reply for a page that did reach flash.
                if (intact && initialized_)
                    flash_.WritePage(number, data);
                port_.Log(name, {}, "injected silence");
                return;
        }
    }
    // The checks run in this order: damage, then a missing "I", then a page the flash refuses;
    // only a page that passes all three gets "U".
    if (!intact) {
        Reply(std::string(1, static_cast<char>(kChecksumError)), name, "checksum error");
        return;
    }
    if (!initialized_) {
        Reply(std::string(1, programFailure), name, "flash not erased (no \"I\")");
        return;
    }
    if (!flash_.WritePage(number, data)) {
        Reply(std::string(1, programFailure), name, "page beyond the flash");
        return;
    }
    Reply(std::string(1, accepted), name);
}

bool CSimBootloader::ImageCheckPasses() const {
    // A flash with no written page never passes, even when no check is configured.
    if (flash_.WrittenPages().empty())
        return false;
    if (!config_.imageCheck)
        return true;
    const SSimImageCheck& check = *config_.imageCheck;
    // A width of 0 or above 4, or an empty range, fails instead of summing nothing.
    if (check.width == 0 || check.width > 4 || check.end <= check.start)
        return false;
    const std::vector<std::uint8_t> bytes = flash_.Read(check.start, check.end - check.start);
    std::uint64_t sum = 0;
    // Only whole words are summed; the trailing bytes of a range that is not a multiple of width
    // are left out.
    for (std::size_t i = 0; i + check.width <= bytes.size(); i += check.width) {
        std::uint64_t word = 0;
        for (std::uint32_t k = 0; k < check.width; ++k)
            word |= static_cast<std::uint64_t>(bytes[i + k]) << (8 * k);
        sum += word;
    }
    // Width 2 with the words 0x0001 and 0xFFFF sums to 0x10000, which masked to 16 bits is 0, so
    // the check passes.
    const std::uint64_t mask = check.width == 4 ? 0xFFFFFFFFull : (1ull << (8 * check.width)) - 1;
    return (sum & mask) == 0;
}

}  // namespace sim
