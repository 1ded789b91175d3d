// API frame checksum and encoding.
#include "sim/ApiFrame.h"

namespace sim {

// Only the low byte of the sum counts: data 0x08 0x01 sums to 0x09, giving 0xF6, so data plus
// checksum sums to 0xFF.
std::uint8_t ApiChecksum(const std::vector<std::uint8_t>& data) {
    unsigned sum = 0;
    for (std::uint8_t b : data)
        sum += b;
    return static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
}

bool ApiNeedsEscape(std::uint8_t byte) {
    return byte == kApiStart || byte == kApiEscape || byte == 0x11 || byte == 0x13;
}

std::vector<std::uint8_t> EncodeApiFrame(const std::vector<std::uint8_t>& data, bool escaped,
                                         bool corruptChecksum) {
    std::vector<std::uint8_t> body;
    body.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    body.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
    body.insert(body.end(), data.begin(), data.end());
    std::uint8_t checksum = ApiChecksum(data);
    // The checksum covers the frame data only, not the length bytes; the corrupt variant wraps
    // 0xFF to 0x00.
    body.push_back(corruptChecksum ? static_cast<std::uint8_t>(checksum + 1) : checksum);

    // The delimiter goes in before the loop and is never escaped; with escaping, a 0x7E in the
    // data becomes 0x7D 0x5E.
    std::vector<std::uint8_t> wire{kApiStart};
    for (std::uint8_t b : body) {
        if (escaped && ApiNeedsEscape(b)) {
            wire.push_back(kApiEscape);
            wire.push_back(b ^ 0x20);
        } else {
            wire.push_back(b);
        }
    }
    return wire;
}

}  // namespace sim
