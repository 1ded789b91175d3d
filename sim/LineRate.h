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

// What the receiving UART makes of bytes sent at senderBaud when it listens at receiverBaud.
// Today the bytes pass unchanged (the mismatch is only logged by the modem); this is where
// garbling of characters at the wrong rate belongs.
std::string CarryAcrossRates(const std::string& bytes, std::uint32_t senderBaud,
                             std::uint32_t receiverBaud);
