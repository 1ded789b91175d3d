// The firmware-status frame pool.
#include "network/FramePool.h"

#include <algorithm>

CFramePool::CFramePool() {
    // Clear fills the free list with every buffer index, so a new pool starts with all kBuffers
    // buffers free and nothing queued.
    Clear();
}

bool CFramePool::Put(std::span<const std::uint8_t> frame) {
    std::lock_guard lock(mutex_);
    if (free_.empty())
        return false;
    const std::size_t index = free_.back();
    free_.pop_back();
    SBuffer& buffer = buffers_[index];
    // A longer frame is cut to kFrameSize bytes. Because 2112 is below 65536, the length always
    // fits the 16-bit field.
    const std::size_t length = std::min(frame.size(), kFrameSize);
    std::copy_n(frame.begin(), length, buffer.bytes.begin());
    buffer.length = static_cast<std::uint16_t>(length);
    queue_.push_back(index);
    return true;
}

bool CFramePool::Take(std::vector<std::uint8_t>& frame) {
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return false;
    // The queue is first in, first out, so frames come out in the order Put queued them.
    const std::size_t index = queue_.front();
    queue_.pop_front();
    const SBuffer& buffer = buffers_[index];
    frame.assign(buffer.bytes.begin(), buffer.bytes.begin() + buffer.length);
    free_.push_back(index);
    return true;
}

void CFramePool::Clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    free_.clear();
    // The free list is used as a stack. Pushing the indices from kBuffers-1 down to 0 leaves 0 on
    // top, so after a Clear, Put hands out buffer 0 first, then 1, and so on. Buffer contents are
    // not wiped, because Put rewrites both the bytes and the length.
    for (std::size_t i = kBuffers; i > 0; --i)
        free_.push_back(i - 1);
}

std::size_t CFramePool::Queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}
