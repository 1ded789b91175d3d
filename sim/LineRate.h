// The modem's serial line: rate index (BD) to baud, time per character, and the point where
// bytes cross between a host and a modem that run at different rates.
#pragma once

#include <cstdint>
#include <string>

#include "serial/PortSettings.h"
#include "sim/SimClock.h"

// 0..7 = 1200 .. 115200; 0 for an index outside the table.
std::uint32_t BaudForRateIndex(std::uint64_t index);

// Bit times per character: start bit, data bits, parity, stop bits.
double BitsPerCharacter(const SPortSettings& framing);

SimDuration CharacterTime(std::uint32_t baud, double bitsPerCharacter);

// What a UART at the receiver's rate and framing takes from bytes another UART sends back to
// back at the sender's, the line idle before and after (sim::CUartLine has the rules). With
// the same rate and framing on both sides the bytes come through unchanged.
std::string CarryAcrossRates(const std::string& bytes, const SPortSettings& sender,
                             const SPortSettings& receiver);

namespace sim {

// "9600 baud 8N1"; parity N, O, E, M or S; stop bits 1, 1.5 or 2.
std::string FramingText(const SPortSettings& framing);

}  // namespace sim
