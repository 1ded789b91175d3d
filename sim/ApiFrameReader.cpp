// API frame assembly with length, checksum and (for AP=2) escape handling.
#include "sim/ApiFrameReader.h"

#include "sim/ApiFrame.h"

namespace sim {

void CApiFrameReader::SetEscaped(bool escaped) {
    // Switching modes drops any half-read frame, so it is not finished under the other escaping
    // rule.
    escaped_ = escaped;
    Reset();
}

void CApiFrameReader::Reset() {
    // data_ is left alone, so Data() still holds the last frame after the reset that follows the
    // checksum.
    state_ = State::Start;
    escapeNext_ = false;
    length_ = 0;
}

CApiFrameReader::Result CApiFrameReader::Feed(std::uint8_t byte) {
    // Outside a frame every byte but the delimiter is dropped, and no unescaping applies.
    if (state_ == State::Start) {
        if (byte == kApiStart) {
            state_ = State::LengthHigh;
            escapeNext_ = false;
        }
        return Result::Pending;
    }
    if (escaped_) {
        // With escaping a bare delimiter cannot be inside a frame: a new frame starts.
        if (byte == kApiStart) {
            Reset();
            state_ = State::LengthHigh;
            return Result::Discarded;
        }
        // A second 0x7D right after an escape does not start a new escape: it is unescaped to
        // 0x5D.
        if (byte == kApiEscape && !escapeNext_) {
            escapeNext_ = true;
            return Result::Pending;
        }
        if (escapeNext_) {
            escapeNext_ = false;
            byte ^= 0x20;
        }
    }
    return Accept(byte);
}

CApiFrameReader::Result CApiFrameReader::Accept(std::uint8_t byte) {
    switch (state_) {
        case State::Start:
            return Result::Pending;
        case State::LengthHigh:
            length_ = static_cast<std::size_t>(byte) << 8;
            state_ = State::LengthLow;
            return Result::Pending;
        case State::LengthLow:
            length_ |= byte;
            // A length of 0 or above 512 sends the reader back to hunting for a delimiter, so the
            // rest of that frame is skipped.
            if (length_ == 0 || length_ > kMaxLength) {
                Reset();
                return Result::Discarded;
            }
            data_.clear();
            state_ = State::Data;
            return Result::Pending;
        case State::Data:
            data_.push_back(byte);
            if (data_.size() == length_)
                state_ = State::Checksum;
            return Result::Pending;
        case State::Checksum: {
            // The low byte of the data bytes plus the checksum must be 0xFF, the rule ApiChecksum
            // builds.
            unsigned sum = byte;
            for (std::uint8_t b : data_)
                sum += b;
            Reset();
            return (sum & 0xFF) == 0xFF ? Result::Frame : Result::BadChecksum;
        }
    }
    return Result::Pending;
}

}  // namespace sim
