// The simulated Ethernet boards' UDP service.
#include "sim/SimBoardNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::error_code Errno(int e = errno) {
    return {e, std::generic_category()};
}

bool IsQuery(const std::vector<std::uint8_t>& d) {
    // At least four bytes, the first three zero and the fourth 0xF6; anything after them is
    // ignored.
    return d.size() >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0xF6;
}

bool IsIpSetup(const std::vector<std::uint8_t>& d) {
    // Twenty bytes at least: the four-byte header, "IP-SETUP" at offset 4, bytes 14 and 15 naming
    // the board and bytes 16 to 19 the new IPv4 address.
    return d.size() >= 20 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0xFC &&
           std::memcmp(d.data() + 4, "IP-SETUP", 8) == 0;
}

// Sends from the board's own address, as a datagram from that board would arrive.
void SendFrom(const std::string& ip, const std::vector<std::uint8_t>& bytes, const void* to,
              unsigned toLength) {
    // A fresh socket per reply, bound to the board's address with port 0; if that address is not
    // one this host has, bind fails and nothing is sent.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, ip.c_str(), &local.sin_addr) == 1 &&
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        ::sendto(fd, bytes.data(), bytes.size(), 0, static_cast<const sockaddr*>(to), toLength);
    ::close(fd);
}

}  // namespace

CSimBoardNetwork::CSimBoardNetwork(std::string address, std::uint16_t port)
    : address_(std::move(address)), port_(port) {}

CSimBoardNetwork::~CSimBoardNetwork() {
    Stop();
}

void CSimBoardNetwork::AddBoard(const SSimBoard& board) {
    std::lock_guard lock(mutex_);
    boards_.push_back(board);
}

std::vector<SSimBoard> CSimBoardNetwork::Boards() const {
    std::lock_guard lock(mutex_);
    return boards_;
}

std::vector<std::vector<std::uint8_t>> CSimBoardNetwork::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::error_code CSimBoardNetwork::Start() {
    // A second Start while serving does nothing.
    if (fd_ >= 0)
        return {};
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Errno();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port_);
    socklen_t length = sizeof local;
    // The address must be dotted IPv4 text; anything else gives EINVAL.
    if (::inet_pton(AF_INET, address_.c_str(), &local.sin_addr) != 1) {
        ::close(fd);
        return Errno(EINVAL);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        std::error_code e = Errno();
        ::close(fd);
        return e;
    }
    // getsockname gives the port actually bound, so a requested port 0 becomes the one the system
    // chose.
    port_ = ntohs(local.sin_port);
    fd_ = fd;
    stop_.Reset();
    thread_ = std::thread([this] { Serve(); });
    return {};
}

void CSimBoardNetwork::Stop() {
    if (fd_ < 0)
        return;
    stop_.Set();
    thread_.join();
    ::close(fd_);
    fd_ = -1;
}

void CSimBoardNetwork::Answer(const std::vector<std::uint8_t>& d, const void* from,
                              unsigned fromLength) {
    std::vector<SSimBoard> boards;
    {
        std::lock_guard lock(mutex_);
        // Every datagram is kept for Received, including ones that are neither a query nor a
        // setup.
        received_.push_back(d);
        if (IsIpSetup(d)) {
            char ip[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, d.data() + 16, ip, sizeof ip);
            // A board matches on the last two bytes of its hardware address, so every board
            // sharing them takes the new address; a setup gets no reply.
            for (SSimBoard& b : boards_)
                if (b.hardwareAddress[4] == d[14] && b.hardwareAddress[5] == d[15])
                    b.ip = ip;
            return;
        }
        if (!IsQuery(d))
            return;
        // The boards are copied under the lock so that the sends run without holding it.
        boards = boards_;
    }
    for (const SSimBoard& b : boards) {
        std::vector<std::uint8_t> reply(30, 0);
        reply[3] = 0xF7;
        std::memcpy(reply.data() + 24, b.hardwareAddress.data(), 6);
        // The reply is the header with 0xF7 and the hardware address at offset 24, then cut or
        // zero-padded to the board's replySize; a replySize below 30 drops the tail, hardware
        // address included.
        reply.resize(b.replySize);
        SendFrom(b.ip, reply, from, fromLength);
    }
}

void CSimBoardNetwork::Serve() {
    std::uint8_t buffer[1500];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_.Fd(), POLLIN, 0}};
        // No time-out: only a datagram or the stop event wakes the loop.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Zero-length datagrams count too and are stored as empty.
        if (n >= 0)
            Answer(std::vector<std::uint8_t>(buffer, buffer + n), &from, length);
    }
}
