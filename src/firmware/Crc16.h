// The two 16-bit CRCs the bootloaders check pages with.
#pragma once

#include <cstdint>
#include <span>

// CRC-16/BUYPASS: polynomial 0x8005, initial 0, most significant bit first, no final XOR.
std::uint16_t Crc16Buypass(std::span<const std::uint8_t> bytes);
// CRC-16/XMODEM: polynomial 0x1021, initial 0, most significant bit first, no final XOR.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes);
