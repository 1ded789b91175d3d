// Firmware file texts for tests.
#include "FirmwareText.h"

#include <cstdio>
#include <random>

namespace {
// Two upper-case hex digits of the low byte, so sums and complements larger than a byte still
// print as one byte.
std::string Hex2(unsigned b) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b & 0xFF);
    return text;
}
}  // namespace

std::string HexRecord(std::uint8_t type, std::uint16_t address, const Bytes& data,
                      std::uint8_t damage) {
    // The checksum is the two's complement of the byte sum of count, address bytes, type and data:
    // for HexRecord(1, 0, {}) the sum is 1 and the checksum 0xFF; damage is added afterwards.
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::string line = ":" + Hex2(static_cast<unsigned>(data.size())) + Hex2(address >> 8) +
                       Hex2(address) + Hex2(type);
    for (std::uint8_t b : data) {
        line += Hex2(b);
        sum += b;
    }
    return line + Hex2((0x100 - (sum & 0xFF)) + damage) + "\r\n";
}

std::string SRecord(char type, std::uint32_t address, const Bytes& data, int count) {
    // S2 and S8 carry 3 address bytes, S3 and S7 carry 4, and all other types carry 2.
    const int addressBytes = type == '2' || type == '8' ? 3 : type == '3' || type == '7' ? 4 : 2;
    // The default count adds the address bytes and one checksum byte to the data: one data byte in
    // an S1 record gives 4.
    const unsigned n = count >= 0 ? static_cast<unsigned>(count)
                                  : static_cast<unsigned>(data.size() + addressBytes + 1);
    unsigned sum = n;
    std::string line = std::string("S") + type + Hex2(n);
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        line += Hex2(b);
        sum += b;
    }
    for (std::uint8_t b : data) {
        line += Hex2(b);
        sum += b;
    }
    // The S-record checksum is the ones' complement of the low byte of count, address and data
    // summed.
    return line + Hex2(~sum) + "\r\n";
}

std::string IntelHexOf(const Memory& memory) {
    std::string text;
    std::uint32_t upper = 0;
    for (const auto& [start, bytes] : memory) {
        for (std::size_t i = 0; i < bytes.size();) {
            const std::uint32_t address = start + static_cast<std::uint32_t>(i);
            // upper starts at 0, so data below 64 KiB gets no type 04 record.
            if ((address >> 16) != upper) {
                upper = address >> 16;
                text += HexRecord(
                    4, 0,
                    {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
            }
            // A record stays below the next 64 KiB boundary.
            std::size_t n = std::min<std::size_t>(16, bytes.size() - i);
            // Example: 16 bytes left at 0xFFF8 give n = 8, and the next record, at 0x10000, first
            // gets a type 04.
            n = std::min<std::size_t>(n, 0x10000 - (address & 0xFFFF));
            text += HexRecord(0, static_cast<std::uint16_t>(address),
                              Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(i + n)));
            i += n;
        }
    }
    return text + ":00000001FF\r\n";
}

// Chunks are visited by start address, so where two overlap, the byte of the later chunk is kept.
std::map<std::uint32_t, std::uint8_t> BytesOf(const Memory& memory) {
    std::map<std::uint32_t, std::uint8_t> out;
    for (const auto& [start, bytes] : memory)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out[start + static_cast<std::uint32_t>(i)] = bytes[i];
    return out;
}

// The same seed always gives the same bytes, each one the low byte of a std::mt19937 output.
Bytes RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes out(count);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(generator());
    return out;
}
