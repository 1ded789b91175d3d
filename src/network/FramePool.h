// A fixed pool of receive buffers with a queue of filled ones: the receive thread puts
// firmware-update status frames in, the update takes them out. Safe between threads.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

class CFramePool {
  public:
    static constexpr std::size_t kBuffers = 10;
    static constexpr std::size_t kFrameSize = 2112;

    CFramePool();
    // Copies the frame (at most kFrameSize bytes) into a free buffer and queues it; false
    // when every buffer is taken (the frame is dropped).
    bool Put(std::span<const std::uint8_t> frame);
    // The oldest queued frame; its buffer is free again. False when none is queued.
    bool Take(std::vector<std::uint8_t>& frame);
    void Clear();
    std::size_t Queued() const;

  private:
    struct SBuffer {
        std::array<std::uint8_t, kFrameSize> bytes{};
        std::uint16_t length = 0;
    };
    mutable std::mutex mutex_;
    std::array<SBuffer, kBuffers> buffers_;
    std::vector<std::size_t> free_;
    std::deque<std::size_t> queue_;
};
