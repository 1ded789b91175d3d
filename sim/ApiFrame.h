// API frames: 0x7E, 16-bit big-endian length, frame data, checksum; with AP=2 every byte after
// the delimiter that is 0x7E, 0x7D, 0x11 or 0x13 travels as 0x7D, byte ^ 0x20.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

constexpr std::uint8_t kApiStart = 0x7E;
constexpr std::uint8_t kApiEscape = 0x7D;
constexpr std::uint8_t kApiAtCommand = 0x08;
constexpr std::uint8_t kApiAtQueue = 0x09;
constexpr std::uint8_t kApiAtResponse = 0x88;
constexpr std::uint8_t kApiTx64 = 0x00;
constexpr std::uint8_t kApiTx16 = 0x01;
constexpr std::uint8_t kApiRx64 = 0x80;
constexpr std::uint8_t kApiRx16 = 0x81;
constexpr std::uint8_t kApiTxStatus = 0x89;

// 0xFF minus the low byte of the sum of the frame data.
std::uint8_t ApiChecksum(const std::vector<std::uint8_t>& data);

bool ApiNeedsEscape(std::uint8_t byte);

// The frame on the wire; with corruptChecksum the checksum is off by one.
std::vector<std::uint8_t> EncodeApiFrame(const std::vector<std::uint8_t>& data, bool escaped,
                                         bool corruptChecksum = false);

}  // namespace sim
