// XMODEM-CRC receiver state machine.
#include "sim/XmodemReceiver.h"

#include "common/Text.h"
#include "sim/SimCrc.h"

namespace sim {
namespace {

using std::chrono::milliseconds;

// Spacing between "C" requests while no block has started.
constexpr milliseconds kRequestInterval{1000};
// Start sends the first request and Tick sends the rest. When the deadline after the 60th request
// passes, the transfer aborts without CAN, about a minute after Start.
constexpr int kMaxRequests = 60;
// Silence inside a block, and before the next block or EOT.
constexpr milliseconds kCharTimeout{1000};
constexpr milliseconds kHeaderTimeout{10000};
// Block number, its complement, the data and the two CRC bytes: 132 bytes. SOH is not counted
// because Receive takes it in the header phase.
constexpr std::size_t kBlockBytes = 2 + CXmodemReceiver::kBlockData + 2;

std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Queued faults are used one per block that passes every check and is the one due. Bad, repeated
// or out-of-order blocks leave the queue untouched. Start does not clear the queue.
void CXmodemReceiver::FailNextBlocks(SimBlockFault fault, int count) {
    for (int i = 0; i < count; ++i)
        faults_.push_back(fault);
}

CXmodemReceiver::SStep CXmodemReceiver::Start(SimTime now) {
    state_ = State::Running;
    phase_ = Phase::Requesting;
    block_.clear();
    requests_ = 1;
    errors_ = 0;
    canSeen_ = false;
    expected_ = 1;
    taken_ = 0;
    deadline_ = now + kRequestInterval;
    return {Bytes({kCrcRequest}), std::nullopt, "CRC requested"};
}

// In the block phase, every byte, CAN and SOH included, is block data. Only between blocks are
// bytes read as SOH, EOT or CAN.
CXmodemReceiver::SStep CXmodemReceiver::Receive(std::uint8_t byte, SimTime at) {
    if (state_ != State::Running)
        return {};
    if (phase_ == Phase::Block) {
        block_.push_back(byte);
        // Each byte of a block restarts the per-character timeout. A block that stalls for one
        // second gets a NAK from Tick.
        deadline_ = at + kCharTimeout;
        if (block_.size() < kBlockBytes)
            return {};
        // The header timeout is set before Block runs. ACK paths keep it, Nak sets it again, and
        // an abort makes it irrelevant.
        phase_ = Phase::Header;
        deadline_ = at + kHeaderTimeout;
        return Block(at);
    }
    // CAN must come twice in a row between blocks. Any other byte in between clears canSeen_, so a
    // single stray CAN is ignored.
    if (byte == kCan) {
        if (canSeen_)
            return Abort("cancelled by the sender", false);
        canSeen_ = true;
        return {};
    }
    canSeen_ = false;
    if (byte == kSoh) {
        phase_ = Phase::Block;
        block_.clear();
        deadline_ = at + kCharTimeout;
        return {};
    }
    // EOT ends the transfer as complete whatever number of blocks was taken, and is acknowledged.
    if (byte == kEot) {
        state_ = State::Complete;
        return {Bytes({kAck}), std::nullopt, Format("EOT after %zu blocks", taken_)};
    }
    return {};  // line noise between blocks
}

// Does nothing before the deadline. After it, while requesting, the receiver sends another "C" or
// gives up; otherwise it NAKs a missing or cut-short block.
CXmodemReceiver::SStep CXmodemReceiver::Tick(SimTime now) {
    if (state_ != State::Running || now < deadline_)
        return {};
    if (phase_ == Phase::Requesting) {
        if (requests_ >= kMaxRequests)
            return Abort("no sender", false);
        ++requests_;
        deadline_ = now + kRequestInterval;
        return {Bytes({kCrcRequest}), std::nullopt, "CRC requested"};
    }
    const bool inBlock = phase_ == Phase::Block;
    // After a cut-short block the receiver goes back to waiting for SOH, so the late rest of that
    // block is treated as noise between blocks.
    phase_ = Phase::Header;
    return Nak(now, inBlock ? Format("block cut short after %zu bytes", block_.size())
                            : std::string("no block"));
}

std::optional<SimTime> CXmodemReceiver::Deadline() const {
    if (state_ != State::Running)
        return std::nullopt;
    return deadline_;
}

CXmodemReceiver::SStep CXmodemReceiver::Nak(SimTime now, const std::string& why) {
    // errors_ counts NAKs since the last accepted or repeated block. The eleventh in a row aborts
    // with CAN CAN instead of a NAK.
    if (++errors_ > kMaxErrors)
        return Abort("too many errors", true);
    deadline_ = now + kHeaderTimeout;
    return {Bytes({kNak}), std::nullopt, "NAK: " + why};
}

CXmodemReceiver::SStep CXmodemReceiver::Abort(const std::string& why, bool cancel) {
    state_ = State::Aborted;
    return {cancel ? Bytes({kCan, kCan}) : std::string(), std::nullopt, "aborted: " + why};
}

CXmodemReceiver::SStep CXmodemReceiver::Block(SimTime now) {
    const std::uint8_t number = block_[0];
    // A number and its complement sum to 0xFF in 8 bits, for example 0x01 + 0xFE.
    if (static_cast<std::uint8_t>(number + block_[1]) != 0xFF)
        return Nak(now, Format("block number %02X with complement %02X", number, block_[1]));
    std::vector<std::uint8_t> data(block_.begin() + 2, block_.begin() + 2 + kBlockData);
    // The CRC follows the data high byte first.
    const std::uint16_t crc =
        static_cast<std::uint16_t>((block_[2 + kBlockData] << 8) | block_[3 + kBlockData]);
    if (crc != CrcXmodem(data))
        return Nak(now, Format("block %u CRC %04X, computed %04X", number, crc, CrcXmodem(data)));
    if (number != expected_) {
        // A copy of the last accepted block is one whose ACK was lost. It is acknowledged again
        // without data. expected_ wraps in 8 bits, so after block 0xFF the next due is 0 and a
        // copy of 0xFF still matches.
        if (taken_ > 0 && number == static_cast<std::uint8_t>(expected_ - 1)) {
            errors_ = 0;
            return {Bytes({kAck}), std::nullopt, Format("block %u again", number)};
        }
        return Abort(Format("block %u where %u was due", number, expected_), true);
    }
    if (!faults_.empty()) {
        const SimBlockFault fault = faults_.front();
        faults_.pop_front();
        if (fault == SimBlockFault::Nak)
            return Nak(now, Format("block %u (injected)", number));
        if (fault == SimBlockFault::Cancel)
            return Abort(Format("block %u (injected)", number), true);
        ++expected_;
        ++taken_;
        errors_ = 0;
        // NoReply counts the block as taken and hands its data on, but sends nothing, so the
        // sender's timeout decides what comes next.
        return {std::string(), std::move(data),
                Format("block %u taken, no reply (injected)", number)};
    }
    ++expected_;
    ++taken_;
    errors_ = 0;
    return {Bytes({kAck}), std::move(data), Format("block %u", number)};
}

}  // namespace sim
