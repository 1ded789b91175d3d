// The 16-bit CRCs the simulated bootloaders check what they receive with.
#pragma once

#include <cstdint>
#include <span>

namespace sim {

// Polynomial 0x8005, initial 0, most significant bit first, no final XOR: the own
// bootloader's page CRC.
std::uint16_t CrcBuypass(std::span<const std::uint8_t> bytes);
// Polynomial 0x1021, initial 0, most significant bit first, no final XOR: XMODEM-CRC.
std::uint16_t CrcXmodem(std::span<const std::uint8_t> bytes);

}  // namespace sim
