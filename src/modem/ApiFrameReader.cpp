// API frame reader state machine.
#include "modem/ApiFrameReader.h"

#include "modem/ApiFrameCodec.h"

// stored_ keeps counting past the buffer's end so the checksum step can tell the frame did not fit
// and drop it.
void CApiFrameReader::Store(std::uint8_t byte) {
    if (stored_ < buffer_.size())
        buffer_[stored_] = byte;
    ++stored_;
}

bool CApiFrameReader::Feed(std::uint8_t b) {
    if (step_ == Step::Hunting) {
        if (b != kApiDelimiter)
            return false;
        // A delimiter starts a new frame: count, sum and escape state are reset, and the delimiter
        // is stored at index 0.
        stored_ = 0;
        sum_ = 0;
        escapeNext_ = false;
        Store(b);
        step_ = Step::LengthHigh;
        return false;
    }
    // Inside a frame a delimiter is an ordinary byte.
    if (escaping_) {
        if (escapeNext_) {
            // The byte after an escape byte is restored by XOR with 0x20, so 0x5E becomes 0x7E
            // again. The escape byte itself is neither stored nor summed.
            b ^= 0x20;
            escapeNext_ = false;
        } else if (b == kApiEscape) {
            escapeNext_ = true;
            return false;
        }
    }
    switch (step_) {
        case Step::LengthHigh:
            length_ = static_cast<std::size_t>(b) << 8;
            Store(b);
            step_ = Step::LengthLow;
            break;
        case Step::LengthLow:
            length_ |= b;
            Store(b);
            // A zero length goes straight to the checksum, which must then equal 0xFF on its own.
            step_ = length_ ? Step::Data : Step::Checksum;
            break;
        case Step::Data:
            Store(b);
            sum_ = static_cast<std::uint8_t>(sum_ + b);
            // Delimiter and the two length bytes take indexes 0 to 2, so the data is complete once
            // length_ + 3 bytes are counted.
            if (stored_ == length_ + 3)
                step_ = Step::Checksum;
            break;
        case Step::Checksum:
            sum_ = static_cast<std::uint8_t>(sum_ + b);
            step_ = Step::Hunting;
            // The checksum byte is not stored. Whatever the outcome, the reader goes back to
            // hunting for the next delimiter.
            if (sum_ == 0xFF && stored_ <= buffer_.size()) {
                dataLength_ = static_cast<std::uint16_t>(length_);
                return true;
            }
            break;
        case Step::Hunting:
            break;
    }
    return false;
}
