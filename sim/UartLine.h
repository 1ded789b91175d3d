// One direction of a serial line at the bit level: the waveform of the characters a UART sends
// at its rate and framing, and the bytes a UART listening at another rate and framing takes.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "serial/PortSettings.h"
#include "sim/SimClock.h"

namespace sim {

class CUartLine {
  public:
    // Line time in ticks of 1/7372800 s: a bit and half a bit are whole numbers of ticks at
    // every rate that divides 3686400 baud, which all the usual rates do.
    using Tick = std::int64_t;
    static constexpr Tick kTicksPerSecond = 7372800;
    static Tick TicksIn(SimDuration duration);
    // Rounded up, so that a clock read at least this late is at or past the tick.
    static SimDuration DurationOf(Tick ticks);

    explicit CUartLine(const SPortSettings& receiver);

    // The receiving UART's rate and framing from now on; bytes it has taken stay taken.
    void SetReceiver(const SPortSettings& receiver);

    // Puts a character on the line in the sender's framing: start bit, data bits LSB first,
    // parity if any, stop bits. It starts at start, or right after the previous character
    // when that ends later or less than a bit before; never before the last Receive's now.
    void Send(std::uint8_t byte, const SPortSettings& sender, Tick start);

    // The bytes the receiver has finished by now, the line idle (mark) after the last
    // character sent. The receiver waits for a falling edge, takes a start bit that reads
    // mark at mid-bit as noise and waits again, samples each bit at its middle and delivers
    // the byte once the stop bit is sampled, framing and parity errors included (as a driver
    // that does not check input parity); then it waits for the next falling edge.
    std::string Receive(Tick now);

    // When the receiver finishes its next byte from what is on the line, if it will.
    std::optional<Tick> NextByteAt() const;
    // True when by now nothing sent is on the line or still to be taken.
    bool Idle(Tick now) const;

  private:
    struct SChar {
        Tick start = 0;
        Tick bit = 0;               // ticks per bit
        std::uint32_t pattern = 0;  // start bit, data bits, parity; bit 0 goes first
        int framed = 0;             // bits in pattern
        Tick end = 0;               // after the stop bits
    };
    struct SFramed {
        bool byte = false;  // false: a start bit that read mark (noise)
        std::uint8_t value = 0;
        Tick at = 0;  // the last sample taken
    };

    int Level(Tick t) const;
    std::optional<Tick> NextFallingEdge(Tick after) const;
    std::optional<SFramed> Frame(Tick after) const;

    SPortSettings receiver_;
    std::deque<SChar> chars_;
    Tick end_ = 0;
    Tick resume_ = -1;  // the receiver waits for a falling edge after this
    Tick now_ = 0;      // the latest Receive
};

}  // namespace sim
