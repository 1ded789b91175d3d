// Bit-level serial line between two UARTs that may disagree on rate and framing.
#include "sim/UartLine.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sim {

namespace {

// Nanoseconds per second; it appears only in the static_assert in DurationOf, which checks that
// kTickFactor/kNsFactor equals kTicksPerSecond per second.
constexpr std::int64_t kNsPerSecond = 1000000000;
// Ticks per nanosecond is 73728 / 10^7; split the products so that they cannot overflow.
constexpr std::int64_t kTickFactor = 73728;
constexpr std::int64_t kNsFactor = 10000000;

// Rounds kTicksPerSecond / baud to the nearest tick. For example, 9600 baud gives 768 ticks and
// 115200 gives 64. A rate of 0 is read as 9600 so the division is defined. The floor of 2 ticks
// keeps half a bit at one tick or more, because Frame samples at bit / 2.
CUartLine::Tick BitTicks(std::uint32_t baud) {
    if (baud == 0)
        baud = 9600;
    const auto ticks = std::llround(static_cast<double>(CUartLine::kTicksPerSecond) / baud);
    return std::max<CUartLine::Tick>(2, ticks);
}

// Limits the width to 5..8 bits, so a setting of 9 frames as 8 and a setting of 0 frames as 5; the
// mask in Send and the loop in Frame rely on this range.
int DataBits(const SPortSettings& framing) {
    return std::clamp<int>(framing.dataBits, 5, 8);
}

}  // namespace

// Rounds down. For example, 1 ms = 1000000 ns gives 0 * 73728 + 1000000 * 73728 / 10^7 = 7372
// ticks (7372.8 truncated). Zero or negative durations give tick 0.
CUartLine::Tick CUartLine::TicksIn(SimDuration duration) {
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
    if (ns <= 0)
        return 0;
    return ns / kNsFactor * kTickFactor + ns % kNsFactor * kTickFactor / kNsFactor;
}

// Inverts TicksIn, adding kTickFactor - 1 before the division so the remainder rounds up. For
// example, 1 tick gives (10^7 + 73727) / 73728 = 136 ns (135.6 rounded up), and 7372 ticks give
// 999892 ns. Zero or negative ticks give zero.
SimDuration CUartLine::DurationOf(Tick ticks) {
    if (ticks <= 0)
        return SimDuration::zero();
    const std::int64_t ns = ticks / kTickFactor * kNsFactor +
                            (ticks % kTickFactor * kNsFactor + kTickFactor - 1) / kTickFactor;
    static_assert(kTicksPerSecond * kNsFactor == kTickFactor * kNsPerSecond);
    return std::chrono::duration_cast<SimDuration>(std::chrono::nanoseconds(ns));
}

CUartLine::CUartLine(const SPortSettings& receiver) : receiver_(receiver) {}

void CUartLine::SetReceiver(const SPortSettings& receiver) {
    receiver_ = receiver;
}

// Builds one SChar and queues it after every earlier one. Because start is never below end_,
// chars_ stays in time order without overlaps, and Level and NextFallingEdge rely on that.
void CUartLine::Send(std::uint8_t byte, const SPortSettings& sender, Tick start) {
    SChar c;
    c.bit = BitTicks(sender.baudRate);
    const int data = DataBits(sender);
    // Drops the bits the sender's framing cannot carry: with 7 data bits, 0xC1 goes out as 0x41.
    const std::uint32_t value = byte & ((1u << data) - 1);
    c.pattern = value << 1;  // the start bit is the 0 in bit 0
    c.framed = 1 + data;
    if (sender.parity != kParityNone) {
        // Parity is computed over the masked data bits only. Odd parity sets the bit when the data
        // has an even number of ones, so the total becomes odd. Any parity value other than odd,
        // even or mark sends 0.
        const bool ones = std::popcount(value) & 1;
        bool parity = false;
        switch (sender.parity) {
            case kParityOdd:
                parity = !ones;
                break;
            case kParityEven:
                parity = ones;
                break;
            case kParityMark:
                parity = true;
                break;
            default:
                break;
        }
        c.pattern |= static_cast<std::uint32_t>(parity) << c.framed;
        ++c.framed;
    }
    // Stop length in ticks: at 768 ticks per bit, one and a half stop bits last 1152 ticks and two
    // last 1536.
    Tick stop = c.bit;
    if (sender.stopBits == kStopOneAndHalf)
        stop = c.bit * 3 / 2;
    else if (sender.stopBits == kStopTwo)
        stop = 2 * c.bit;

    start = std::max(start, now_);
    // A requested start that overlaps the previous character, or leaves a gap shorter than one
    // bit, is pulled back to that character's end. So an idle gap is either none or at least a
    // whole bit. For example, with end_ 1000, a bit of 768 and start 1500, the character starts at
    // 1000.
    if (start < end_ + c.bit)
        start = std::max(end_, now_);
    c.start = start;
    // For 8N1 at 9600 baud, framed is 9, so the character spans 9 * 768 + 768 = 7680 ticks.
    c.end = start + c.framed * c.bit + stop;
    end_ = c.end;
    chars_.push_back(c);
}

// Past the framed bits, a character is in its stop bits; before the first character, between
// characters and after the last, the line idles. All three read as mark (1).
int CUartLine::Level(Tick t) const {
    for (const SChar& c : chars_) {
        if (t < c.start)
            break;
        if (t >= c.end)
            continue;
        // Picks the sender's bit under t. For example, with a bit of 768, t = start + 800 gives
        // index 1, the first data bit.
        const Tick index = (t - c.start) / c.bit;
        return index < c.framed ? static_cast<int>((c.pattern >> index) & 1) : 1;
    }
    return 1;
}

// Scans every framed bit, not just start bits. A receiver at another rate can wait on a falling
// edge inside the data, and that edge still counts. The edge must lie strictly after the given
// tick.
std::optional<CUartLine::Tick> CUartLine::NextFallingEdge(Tick after) const {
    for (const SChar& c : chars_) {
        if (c.end <= after)
            continue;
        // Whatever came before a start bit was a stop bit or an idle line: both mark.
        int previous = 1;
        for (int j = 0; j < c.framed; ++j) {
            const int level = static_cast<int>((c.pattern >> j) & 1);
            const Tick at = c.start + j * c.bit;
            if (previous == 1 && level == 0 && at > after)
                return at;
            previous = level;
        }
    }
    return std::nullopt;
}

std::optional<CUartLine::SFramed> CUartLine::Frame(Tick after) const {
    const std::optional<Tick> edge = NextFallingEdge(after);
    if (!edge)
        return std::nullopt;
    const Tick bit = BitTicks(receiver_.baudRate);
    // Samples at the receiver's mid-bit from the edge. At 9600 baud with the edge at 0, the start
    // bit is read at 384, data at 1152, 1920 and so on, and an 8N1 stop bit at 384 + 9 * 768 =
    // 7296.
    Tick sample = *edge + bit / 2;
    SFramed framed;
    framed.at = sample;
    // A start bit that reads mark at mid-bit is noise. at is set to that sample, so the next
    // search for a falling edge begins after it.
    if (Level(sample) == 1)
        return framed;
    const int data = DataBits(receiver_);
    for (int i = 0; i < data; ++i) {
        sample += bit;
        framed.value |= static_cast<std::uint8_t>(Level(sample) << i);
    }
    // The parity sample is skipped without being checked, as the header describes.
    if (receiver_.parity != kParityNone)
        sample += bit;
    framed.at = sample + bit;  // the stop bit, read but not checked
    framed.byte = true;
    return framed;
}

std::string CUartLine::Receive(Tick now) {
    now_ = std::max(now_, now);
    std::string bytes;
    for (;;) {
        // Takes each frame whose last sample is no later than now_. A frame still in progress
        // stays unread, and resume_ stays where it was until a later call.
        const std::optional<SFramed> framed = Frame(resume_);
        if (!framed || framed->at > now_)
            break;
        if (framed->byte)
            bytes += static_cast<char>(framed->value);
        resume_ = framed->at;
    }
    // Characters that end before the next falling edge (or, without one, by now) are done:
    // every sample still to come lies after that edge.
    const std::optional<Tick> edge = NextFallingEdge(resume_);
    // With no edge left, the limit is the later of resume_ and now_. Characters up to then have
    // been read or lie in the past.
    const Tick done = edge ? *edge : std::max(resume_, now_);
    while (!chars_.empty() && chars_.front().end <= done)
        chars_.pop_front();
    return bytes;
}

// Walks past noise frames without changing resume_, and returns the tick of the stop-bit sample of
// the first real byte.
std::optional<CUartLine::Tick> CUartLine::NextByteAt() const {
    Tick after = resume_;
    for (;;) {
        const std::optional<SFramed> framed = Frame(after);
        if (!framed)
            return std::nullopt;
        if (framed->byte)
            return framed->at;
        after = framed->at;
    }
}

bool CUartLine::Idle(Tick now) const {
    return end_ <= now && !NextByteAt();
}

}  // namespace sim
