// Sending a file through the Terminal tab's port: raw in blocks, or by XMODEM-CRC with the
// received bytes queued by the terminal's receive worker and read here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/ByteLink.h"

enum class TransferMode { Raw, XModem };

inline constexpr int kDefaultBlockSize = 64;
inline constexpr int kMaxBlockSize = 1024;

class CFileTransfer {
  public:
    static constexpr std::uint8_t kSoh = 0x01;
    static constexpr std::uint8_t kEot = 0x04;
    static constexpr std::uint8_t kAck = 0x06;
    static constexpr std::uint8_t kNak = 0x15;
    static constexpr std::uint8_t kCrcRequest = 'C';

    explicit CFileTransfer(CByteLink& link) : link_(link) {}

    void SetPath(std::string path) { path_ = std::move(path); }
    const std::string& Path() const { return path_; }
    // Progress position and the top of its range.
    void SetProgress(std::function<void(int position, int range)> progress) {
        progress_ = std::move(progress);
    }

    // "Send": nothing without a file; the chosen mode with blocks of blockSize bytes.
    void Send(int blockSize, TransferMode mode);
    bool Running() const { return running_; }

    // The byte queue: filled on the receiving thread, read on the sending one. ReadQueue
    // keeps the host's events going while it waits, wakes as soon as a byte arrives and
    // gives up when the link closes.
    void Push(const std::uint8_t* bytes, std::size_t count);
    std::size_t ReadQueue(std::uint8_t* buffer, std::size_t max, int waitMs);
    void EmptyQueue();

    // The XMODEM blocks of the data: SOH, number, its complement, the data filled up with
    // 0xFF, CRC-16/XMODEM high byte first.
    static std::vector<std::vector<std::uint8_t>> XmodemBlocks(
        const std::vector<std::uint8_t>& data, int blockSize);

  private:
    void SendRaw(const std::vector<std::uint8_t>& data, int blockSize);
    void SendXmodem(const std::vector<std::uint8_t>& data, int blockSize);
    // Waits for the receiver's first bytes; true when the last of them asks for CRC mode.
    bool WaitForCrcRequest();
    void Progress(int position, int range);

    CByteLink& link_;
    std::string path_;
    std::function<void(int, int)> progress_;
    bool running_ = false;

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::uint8_t> queue_;
};
