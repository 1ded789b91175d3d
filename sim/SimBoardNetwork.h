// Ethernet boards on a simulated network segment, for the UDP protocol of their device
// servers: every board hears what is sent to the segment's address and answers from its own
// IP address (a loopback address such as 127.0.0.2), so one machine holds several boards.
// A discovery query (00 00 00 F6) is answered with a 30-byte reply carrying the board's
// hardware address in bytes 24 to 29; IP-SETUP moves the board whose hardware address ends
// in the command's two bytes to the new address.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "serial/PollEvent.h"

struct SSimBoard {
    std::string ip;
    std::array<std::uint8_t, 6> hardwareAddress{};
    // Length of its discovery reply: a damaged board may send fewer than 30 bytes.
    std::size_t replySize = 30;
};

class CSimBoardNetwork {
  public:
    // The segment's address as seen by a program that broadcasts to it; port 0 takes a free one.
    explicit CSimBoardNetwork(std::string address = "127.0.0.1", std::uint16_t port = 0);
    ~CSimBoardNetwork();
    CSimBoardNetwork(const CSimBoardNetwork&) = delete;
    CSimBoardNetwork& operator=(const CSimBoardNetwork&) = delete;

    void AddBoard(const SSimBoard& board);
    std::error_code Start();
    void Stop();
    std::uint16_t Port() const { return port_; }

    std::vector<SSimBoard> Boards() const;
    // Every datagram the segment heard, in order.
    std::vector<std::vector<std::uint8_t>> Received() const;

  private:
    void Serve();
    void Answer(const std::vector<std::uint8_t>& datagram, const void* from, unsigned fromLength);

    std::string address_;
    std::uint16_t port_;
    int fd_ = -1;
    CPollEvent stop_;
    mutable std::mutex mutex_;
    std::vector<SSimBoard> boards_;
    std::vector<std::vector<std::uint8_t>> received_;
    std::thread thread_;
};
