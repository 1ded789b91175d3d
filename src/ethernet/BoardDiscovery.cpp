// UDP discovery of Ethernet boards and the IP-SETUP command.
#include "ethernet/BoardDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/Host.h"
#include "common/Text.h"
#include "serial/PerformanceTimer.h"

namespace {

// How long one look at the socket may last before window events are dispatched again.
constexpr int kPollSliceMs = 20;

}  // namespace

SDiscoverySettings DiscoverySettingsFromEnvironment() {
    SDiscoverySettings settings;
    const char* value = std::getenv("KORVANE_BOARD_NETWORK");
    if (!value || !*value)
        return settings;
    const std::string text = value;
    const std::size_t colon = text.find(':');
    // With no colon, find gives npos and substr takes the whole text as the address, so the board
    // port keeps its default.
    settings.broadcastAddress = text.substr(0, colon);
    if (colon != std::string::npos) {
        const unsigned long port = std::strtoul(text.c_str() + colon + 1, nullptr, 10);
        // strtoul gives 0 for a port that is not a number. That case, 0 itself and anything above
        // 65535 leave the default board port.
        if (port > 0 && port <= 65535)
            settings.boardPort = static_cast<std::uint16_t>(port);
    }
    return settings;
}

int CBoardDiscovery::OpenSocket() const {
    // The socket is non-blocking so that recvfrom in Discover returns at once when nothing is
    // waiting. This lets the loop dispatch window events between polls.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(settings_.localPort);
    // A local port that is taken is only noted: the datagram goes out from another one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 &&
        settings_.localPort != 0) {
        // The second bind uses port 0 so that the system picks any free port.
        local.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    return fd;
}

bool CBoardDiscovery::SendTo(int fd, std::span<const std::uint8_t> datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(settings_.boardPort);
    // A broadcast address that is not dotted IPv4 text fails here, before anything is sent.
    if (::inet_pton(AF_INET, settings_.broadcastAddress.c_str(), &to.sin_addr) != 1)
        return false;
    // Counts as sent only when the whole datagram went out in one call.
    return ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(datagram.size());
}

bool CBoardDiscovery::Discover(std::vector<STovoEInfo>& records) {
    // Every record starts off-line with no hardware address, so a record that gets no reply stays
    // that way after the discovery.
    for (STovoEInfo& r : records) {
        r.status = kStatusOffLine;
        r.hardwareAddress.clear();
    }
    int fd = OpenSocket();
    if (fd < 0)
        return false;
    const auto query = QueryDatagram();
    if (!SendTo(fd, query)) {
        ::close(fd);
        return false;
    }
    PerformanceTimer silence;
    silence.Start();
    std::uint8_t buffer[kMaxReplySize];
    // The silence timer restarts on each reply. Discovery therefore ends silenceMs after the last
    // reply, not after silenceMs in total, and a steady stream of replies keeps it running.
    while (silence.Elapsed() < settings_.silenceMs) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n >= 0) {
            char ip[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
            // A reply shorter than kMinReplySize is not merged, but it still restarts the silence
            // timer below.
            if (auto mac = ReplyHardwareAddress({buffer, static_cast<std::size_t>(n)}))
                MergeReply(records, ip, *mac);
            silence.Start();
            continue;
        }
        // When no datagram is waiting, window events are served first. Then poll waits for the
        // smaller of 20 ms and the time left. For example, with silenceMs 1000 and 990 ms elapsed,
        // it waits 10 ms.
        Host().DispatchEvents();
        // Clamping the elapsed time to silenceMs keeps the unsigned subtraction from wrapping
        // below zero.
        const std::uint64_t left =
            settings_.silenceMs - std::min<std::uint64_t>(silence.Elapsed(), settings_.silenceMs);
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::uint64_t>(left, kPollSliceMs)));
    }
    ::close(fd);
    return true;
}

// The datagram is built first, so a bad IP address fails without opening a socket.
bool CBoardDiscovery::ChangeIp(const std::string& newIp, const std::string& hardwareAddress) {
    auto datagram = IpSetupDatagram(newIp, hardwareAddress);
    if (!datagram)
        return false;
    int fd = OpenSocket();
    if (fd < 0)
        return false;
    const bool sent = SendTo(fd, *datagram);
    ::close(fd);
    return sent;
}
