// Line-rate table, character timing, and bytes carried between UARTs at different rates.
#include "sim/LineRate.h"

#include <array>
#include <limits>

#include "common/Text.h"
#include "sim/UartLine.h"

// The index is unsigned, so a negative value cannot reach the table. Anything from 8 up gives 0.
std::uint32_t BaudForRateIndex(std::uint64_t index) {
    static constexpr std::array<std::uint32_t, 8> kRates{1200,  2400,  4800,  9600,
                                                         19200, 38400, 57600, 115200};
    return index < kRates.size() ? kRates[index] : 0;
}

double BitsPerCharacter(const SPortSettings& framing) {
    // One start bit plus the data bits. For example, 8N1 gives 1 + 8 + 1 = 10 and 7E2 gives 1 + 7
    // + 1 + 2 = 11.
    double bits = 1.0 + framing.dataBits;
    if (framing.parity != kParityNone)
        bits += 1.0;
    // Any stop-bit value other than one and a half or two counts as a single stop bit.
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

// Baud 0 gives zero time, meaning no pacing. 9600 baud at 10 bits gives about 1.0417 ms, which is
// then raised to the next whole SimDuration tick.
SimDuration CharacterTime(std::uint32_t baud, double bitsPerCharacter) {
    if (baud == 0)
        return SimDuration::zero();
    // Rounded up: the modem is never faster than its line.
    return std::chrono::ceil<SimDuration>(std::chrono::duration<double>(bitsPerCharacter / baud));
}

std::string CarryAcrossRates(const std::string& bytes, const SPortSettings& sender,
                             const SPortSettings& receiver) {
    // Every byte is sent at tick 0, back to back. Receiving at the largest tick then collects
    // everything the receiver decoded.
    sim::CUartLine line(receiver);
    for (char c : bytes)
        line.Send(static_cast<std::uint8_t>(c), sender, 0);
    return line.Receive(std::numeric_limits<sim::CUartLine::Tick>::max());
}

namespace sim {

std::string FramingText(const SPortSettings& framing) {
    static constexpr char kParity[] = "NOEMS";
    // sizeof minus one leaves out the string's terminating NUL. A parity value past 'S' prints
    // '?'.
    const char parity = framing.parity < sizeof kParity - 1 ? kParity[framing.parity] : '?';
    const char* stop = framing.stopBits == kStopOneAndHalf ? "1.5"
                       : framing.stopBits == kStopTwo      ? "2"
                                                           : "1";
    return Format("%u baud %u%c%s", framing.baudRate, framing.dataBits, parity, stop);
}

}  // namespace sim
