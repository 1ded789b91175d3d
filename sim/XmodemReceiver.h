// The receiving side of XMODEM-CRC: "C", blocks of 128 bytes with a CRC-16/XMODEM, ACK or
// NAK, repeated blocks, EOT, and giving up on CAN CAN or too many errors.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimClock.h"

// What the receiver does with a whole, intact block instead of taking it.
enum class SimBlockFault {
    Nak,      // answers NAK as if its CRC were wrong
    Cancel,   // answers CAN CAN and gives up
    NoReply,  // takes it and says nothing
};

namespace sim {

class CXmodemReceiver {
  public:
    static constexpr std::uint8_t kSoh = 0x01;
    static constexpr std::uint8_t kEot = 0x04;
    static constexpr std::uint8_t kAck = 0x06;
    static constexpr std::uint8_t kNak = 0x15;
    static constexpr std::uint8_t kCan = 0x18;
    static constexpr std::uint8_t kCrcRequest = 'C';
    static constexpr std::size_t kBlockData = 128;
    // NAKs in a row for one block before the receiver gives up.
    static constexpr int kMaxErrors = 10;

    enum class State { Idle, Running, Complete, Aborted };

    struct SStep {
        std::string reply;                              // bytes to send now
        std::optional<std::vector<std::uint8_t>> data;  // a new block taken, in order
        std::string note;                               // what happened, for the log
    };

    // Starts a transfer: the first CRC request goes out at once, more follow every second.
    SStep Start(SimTime now);
    SStep Receive(std::uint8_t byte, SimTime at);
    SStep Tick(SimTime now);
    std::optional<SimTime> Deadline() const;

    State GetState() const { return state_; }
    std::size_t BlocksTaken() const { return taken_; }
    void FailNextBlocks(SimBlockFault fault, int count);

  private:
    enum class Phase { Requesting, Header, Block };

    SStep Block(SimTime now);
    SStep Nak(SimTime now, const std::string& why);
    SStep Abort(const std::string& why, bool cancel);

    State state_ = State::Idle;
    Phase phase_ = Phase::Requesting;
    std::vector<std::uint8_t> block_;
    SimTime deadline_{};
    int requests_ = 0;
    int errors_ = 0;
    bool canSeen_ = false;
    std::uint8_t expected_ = 1;
    std::size_t taken_ = 0;
    std::deque<SimBlockFault> faults_;
};

}  // namespace sim
