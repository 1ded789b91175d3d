// Bitwise CRC-16 over a byte string, most significant bit first.
#include "sim/SimCrc.h"

namespace sim {
namespace {

// Starts from 0, XORs each byte into the high 8 bits and shifts eight times, XORing in the
// polynomial whenever the bit shifted out is 1; there is no reflection or final XOR, and an empty
// input gives 0.
std::uint16_t CrcMsbFirst(std::span<const std::uint8_t> bytes, std::uint16_t polynomial) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : bytes) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ polynomial : crc << 1);
    }
    return crc;
}

}  // namespace

std::uint16_t CrcBuypass(std::span<const std::uint8_t> bytes) {
    return CrcMsbFirst(bytes, 0x8005);
}

std::uint16_t CrcXmodem(std::span<const std::uint8_t> bytes) {
    return CrcMsbFirst(bytes, 0x1021);
}

}  // namespace sim
