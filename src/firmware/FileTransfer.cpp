// File transfer: raw blocks and XMODEM-CRC.
#include "firmware/FileTransfer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "common/Host.h"
#include "common/Text.h"
#include "firmware/Crc16.h"

namespace {

using Clock = std::chrono::steady_clock;

// Up to 10 s is allowed for the receiver's first byte and for each reply. The opening request is
// drained with 10 ms gaps between bytes, for at most 3.2 s.
constexpr int kFirstByteWaitMs = 10000;
constexpr int kFollowingByteWaitMs = 10;
constexpr int kRequestWindowMs = 3200;
constexpr int kReplyWaitMs = 10000;
// A reply may hold up to 100 bytes that are neither ACK nor NAK before the block counts as
// unanswered; ten NAKs in a row end the transfer.
constexpr int kMaxReplyBytes = 100;
constexpr int kMaxNaks = 10;
// Longest stretch the host's events wait while a reply is awaited.
constexpr auto kDispatchSlice = std::chrono::milliseconds(10);

int MsSince(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

// Runs on the receiving thread through the hook; the lock is released before notifying, so the
// woken reader can take the mutex at once.
void CFileTransfer::Push(const std::uint8_t* bytes, std::size_t count) {
    {
        std::lock_guard lock(mutex_);
        queue_.insert(queue_.end(), bytes, bytes + count);
    }
    arrived_.notify_all();
}

void CFileTransfer::EmptyQueue() {
    std::lock_guard lock(mutex_);
    queue_.clear();
}

// Returns at once with whatever is queued. With an empty queue it alternates between running the
// host's events and waiting up to 10 ms on arrived_, until a byte comes, waitMs runs out or the
// link closes. With waitMs of 0 or less it never waits and can return 0.
std::size_t CFileTransfer::ReadQueue(std::uint8_t* buffer, std::size_t max, int waitMs) {
    const Clock::time_point start = Clock::now();
    std::unique_lock lock(mutex_);
    while (queue_.empty() && waitMs > 0) {
        const int left = waitMs - MsSince(start);
        // Nothing comes from a port that closed (the tab was left) while the events ran.
        if (left <= 0 || !link_.LinkOpen())
            break;
        // The mutex is released while the host's events run, so Push on the receiving thread is
        // not held back for that time.
        lock.unlock();
        Host().DispatchEvents();
        lock.lock();
        arrived_.wait_for(lock, std::min(std::chrono::milliseconds(left), kDispatchSlice),
                          [this] { return !queue_.empty(); });
    }
    // Up to max bytes are taken oldest first; the rest stay for the next read.
    const std::size_t n = std::min(max, queue_.size());
    std::copy_n(queue_.begin(), n, buffer);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void CFileTransfer::Progress(int position, int range) {
    if (progress_)
        progress_(position, range);
}

// running_ keeps a second Send from starting while one is in progress, for example from events
// dispatched inside ReadQueue. The whole file is read into memory before any byte goes out.
void CFileTransfer::Send(int blockSize, TransferMode mode) {
    if (path_.empty() || running_)
        return;
    if (blockSize < 1 || blockSize > kMaxBlockSize) {
        Host().MessageBox(Format("TX Data Size must be between 1 and %d", kMaxBlockSize), "Error",
                          MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    std::ifstream file(path_, std::ios::binary);
    std::vector<std::uint8_t> data;
    if (file)
        data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // An open or read failure is reported, and nothing is sent.
    if (!file || file.bad()) {
        Host().MessageBox(Format("Unable to read %s", path_.c_str()), "Error", MsgButtons::Ok,
                          MsgIcon::Error);
        return;
    }
    if (data.empty()) {
        Host().MessageBox("You have selected an empty file", "Empty File");
        return;
    }
    running_ = true;
    if (mode == TransferMode::Raw)
        SendRaw(data, blockSize);
    else
        SendXmodem(data, blockSize);
    // Progress(0, -1) tells the listener the transfer is over, however it ended.
    running_ = false;
    Progress(0, -1);
}

// Raw mode waits for no answer and stops early when the port refuses a write. Progress reports the
// bytes already sent before each block, so 150 bytes in blocks of 64 report 0, 64 and 128.
void CFileTransfer::SendRaw(const std::vector<std::uint8_t>& data, int blockSize) {
    const int size = static_cast<int>(data.size());
    for (int sent = 0; sent < size; sent += blockSize) {
        Progress(sent, size);
        const int n = std::min(blockSize, size - sent);
        if (!link_.SendBytes(data.data() + sent, static_cast<std::size_t>(n)))
            return;
    }
}

std::vector<std::vector<std::uint8_t>> CFileTransfer::XmodemBlocks(
    const std::vector<std::uint8_t>& data, int blockSize) {
    const std::size_t size = static_cast<std::size_t>(blockSize);
    // Rounds up: 150 bytes in blocks of 64 make three blocks, the last holding 22 data bytes and
    // 42 fill bytes.
    const std::size_t count = (data.size() + size - 1) / size;
    std::vector<std::vector<std::uint8_t>> blocks;
    blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Numbers start at 1 and wrap modulo 256, so the 256th block is numbered 0, with
        // complement 255.
        const auto number = static_cast<std::uint8_t>(i + 1);
        std::vector<std::uint8_t> block{kSoh, number, static_cast<std::uint8_t>(255 - number)};
        const std::size_t from = i * size;
        const std::size_t to = std::min(data.size(), from + size);
        block.insert(block.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                     data.begin() + static_cast<std::ptrdiff_t>(to));
        block.resize(3 + size, 0xFF);
        // The CRC covers only the filled data, not the three header bytes.
        const std::uint16_t crc =
            Crc16Xmodem(std::span<const std::uint8_t>(block.data() + 3, size));
        block.push_back(static_cast<std::uint8_t>(crc >> 8));
        block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// After the first byte, each byte that follows within 10 ms of the one before is consumed, for at
// most 3.2 s. Only the last byte counts, so earlier stray bytes before a final 'C' do not matter.
bool CFileTransfer::WaitForCrcRequest() {
    std::uint8_t byte = 0;
    if (ReadQueue(&byte, 1, kFirstByteWaitMs) == 0)
        return false;
    const Clock::time_point first = Clock::now();
    std::uint8_t last = byte;
    while (MsSince(first) < kRequestWindowMs && ReadQueue(&byte, 1, kFollowingByteWaitMs) == 1)
        last = byte;
    return last == kCrcRequest;
}

void CFileTransfer::SendXmodem(const std::vector<std::uint8_t>& data, int blockSize) {
    // Stale bytes are dropped and the hook is installed before waiting, so only bytes the receiver
    // sends during this transfer are read; the hook is cleared at the end on every path.
    EmptyQueue();
    link_.SetReceiveHook(
        [this](const std::uint8_t* bytes, std::size_t count) { Push(bytes, count); });
    if (WaitForCrcRequest()) {
        // Repeated 'C' requests that arrive after the window are discarded, so none is taken as
        // the reply to the first block.
        EmptyQueue();
        const std::vector<std::vector<std::uint8_t>> blocks = XmodemBlocks(data, blockSize);
        const int count = static_cast<int>(blocks.size());
        Progress(0, count);
        int index = 0;
        int naks = 0;
        // A NAK resends the same block, while an ACK moves to the next one and resets the NAK
        // count. After the last ACK a single EOT is sent, and its answer is not awaited.
        while (index < count) {
            const std::vector<std::uint8_t>& block = blocks[static_cast<std::size_t>(index)];
            if (!link_.SendBytes(block.data(), block.size()))
                break;
            Progress(index + 1, count);
            std::uint8_t reply = 0;
            int seen = 0;
            bool answered = false;
            // Bytes other than ACK or NAK between a block and its answer are skipped.
            while (seen < kMaxReplyBytes && ReadQueue(&reply, 1, kReplyWaitMs) == 1) {
                ++seen;
                if (reply == kAck || reply == kNak) {
                    answered = true;
                    break;
                }
            }
            if (!answered) {
                // A closed link ends the transfer silently; only a stall with the port still open
                // is reported.
                if (link_.LinkOpen())
                    Host().MessageBox("Stalled waiting for proper response", "Timeout");
                break;
            }
            if (reply == kAck) {
                naks = 0;
                if (++index == count) {
                    link_.SendBytes(&kEot, 1);
                    break;
                }
            } else if (++naks == kMaxNaks) {
                break;
            }
        }
    }
    link_.SetReceiveHook(nullptr);
}
