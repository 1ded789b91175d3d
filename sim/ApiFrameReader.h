// Assembles API frames from the bytes a modem receives, one byte at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class CApiFrameReader {
  public:
    enum class Result { Pending, Frame, BadChecksum, Discarded };

    // Frames longer than this are line noise; the reader waits for the next delimiter.
    static constexpr std::size_t kMaxLength = 512;

    void SetEscaped(bool escaped);
    void Reset();
    Result Feed(std::uint8_t byte);
    // The frame data of the last complete frame (Frame or BadChecksum).
    const std::vector<std::uint8_t>& Data() const { return data_; }

  private:
    enum class State { Start, LengthHigh, LengthLow, Data, Checksum };

    Result Accept(std::uint8_t byte);

    bool escaped_ = false;
    bool escapeNext_ = false;
    State state_ = State::Start;
    std::size_t length_ = 0;
    std::vector<std::uint8_t> data_;
};

}  // namespace sim
