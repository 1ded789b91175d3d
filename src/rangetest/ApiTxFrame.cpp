// The range test's API transmit request.
#include "rangetest/ApiTxFrame.h"

#include "common/Text.h"
#include "modem/ApiFrameCodec.h"

std::vector<std::uint8_t> SApiTxFrame::FrameData() const {
    std::vector<std::uint8_t> out{use64 ? kApiTx64 : kApiTx16, frameId};
    if (use64) {
        // The eight address bytes go most significant first, for shifts from 56 down to 0.
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(destination64 >> shift));
    } else {
        // Big-endian: destination 0x1234 gives 0x12 and then 0x34.
        out.push_back(static_cast<std::uint8_t>(destination16 >> 8));
        out.push_back(static_cast<std::uint8_t>(destination16));
    }
    out.push_back(options);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

SApiTxFrame BuildTxFrame(bool use64, const std::string& address, const std::string& data) {
    std::uint64_t value = 0;
    // Leading blanks are skipped and hex digits shift in until the first non-digit, so "1A2z"
    // gives 0x1A2; the 16-bit form keeps only the low 16 bits, so "12345" gives 0x2345.
    for (char c : TrimLeft(address)) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            break;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    SApiTxFrame frame;
    frame.use64 = use64;
    if (use64)
        frame.destination64 = value;
    else
        frame.destination16 = static_cast<std::uint16_t>(value);
    frame.data = data;
    return frame;
}
