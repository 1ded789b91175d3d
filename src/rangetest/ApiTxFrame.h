// The API transmit request the range test sends in API mode: destination, data, and the
// frame data (API identifier first) that the frame envelope wraps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SApiTxFrame {
    bool use64 = false;
    std::uint64_t destination64 = 0;
    std::uint16_t destination16 = 0;
    std::string data;
    std::uint8_t frameId = 1;
    std::uint8_t options = 0;

    // 0x01 (16-bit) or 0x00 (64-bit), frame id, the address big-endian, options, data.
    std::vector<std::uint8_t> FrameData() const;
};

// The frame as the transmit frame panel builds it: the address text read as hexadecimal up
// to its first non-digit (0 for none), frame id 1, options 0.
SApiTxFrame BuildTxFrame(bool use64, const std::string& address, const std::string& data);
