// The serial settings record shared by the command line, the PC settings and the port.
#pragma once

#include <cstdint>

enum Parity : std::uint8_t {
    kParityNone = 0,
    kParityOdd = 1,
    kParityEven = 2,
    kParityMark = 3,
    kParitySpace = 4
};
enum StopBits : std::uint8_t { kStopOne = 0, kStopOneAndHalf = 1, kStopTwo = 2 };
enum RtsControl : std::uint8_t {
    kRtsDisable = 0,
    kRtsEnable = 1,
    kRtsHandshake = 2,
    kRtsToggle = 3
};

struct SPortSettings {
    std::uint32_t baudRate = 9600;
    bool ctsOutFlow = false;  // hardware flow control: send only while CTS is active
    bool xonXoffOut = false;
    bool xonXoffIn = false;
    std::uint8_t rtsControl = kRtsEnable;
    std::uint8_t dataBits = 8;
    std::uint8_t parity = kParityNone;
    std::uint8_t stopBits = kStopOne;

    bool operator==(const SPortSettings&) const = default;
};
