// Line-rate table and character timing.
#include "sim/LineRate.h"

#include <array>

std::uint32_t BaudForRateIndex(std::uint64_t index) {
    static constexpr std::array<std::uint32_t, 8> kRates{1200,  2400,  4800,  9600,
                                                         19200, 38400, 57600, 115200};
    return index < kRates.size() ? kRates[index] : 0;
}

double BitsPerCharacter(const SPortSettings& framing) {
    double bits = 1.0 + framing.dataBits;
    if (framing.parity != kParityNone)
        bits += 1.0;
    switch (framing.stopBits) {
        case kStopOneAndHalf:
            bits += 1.5;
            break;
        case kStopTwo:
            bits += 2.0;
            break;
        default:
            bits += 1.0;
            break;
    }
    return bits;
}

SimDuration CharacterTime(std::uint32_t baud, double bitsPerCharacter) {
    if (baud == 0)
        return SimDuration::zero();
    // Rounded up: the modem is never faster than its line.
    return std::chrono::ceil<SimDuration>(std::chrono::duration<double>(bitsPerCharacter / baud));
}

std::string CarryAcrossRates(const std::string& bytes, std::uint32_t, std::uint32_t) {
    return bytes;
}
