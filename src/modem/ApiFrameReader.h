// Finds API frames in a byte stream, one byte at a time: skips bytes before a delimiter,
// undoes escaping, checks the checksum. The caller's buffer receives delimiter, length and
// frame data and is never written past its size; a frame that does not fit is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class CApiFrameReader {
  public:
    CApiFrameReader(std::span<std::uint8_t> buffer, bool escaping)
        : buffer_(buffer), escaping_(escaping) {}

    // True when this byte completed a frame with a good checksum; the frame is then in the
    // buffer and DataLength() is its frame-data length. Reading may go on with the next byte.
    bool Feed(std::uint8_t byte);
    std::uint16_t DataLength() const { return dataLength_; }

  private:
    enum class Step { Hunting, LengthHigh, LengthLow, Data, Checksum };
    void Store(std::uint8_t byte);

    std::span<std::uint8_t> buffer_;
    bool escaping_;
    Step step_ = Step::Hunting;
    bool escapeNext_ = false;
    std::size_t length_ = 0;
    std::size_t stored_ = 0;
    std::uint8_t sum_ = 0;
    std::uint16_t dataLength_ = 0;
};
