// TCP transport for the simulated modem.
#include "sim/TcpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/SimModem.h"

namespace {

// The default argument reads errno at the moment of the call.
std::error_code Errno(int e = errno) {
    return {e, std::generic_category()};
}

// Output nobody reads is dropped beyond this, as a full buffer of the board would.
constexpr std::size_t kMaxBacklog = 64 * 1024;

}  // namespace

CTcpServer::CTcpServer(std::shared_ptr<CSimModem> modem) : modem_(std::move(modem)) {}

CTcpServer::~CTcpServer() {
    Stop();
}

// Calling Start while already listening succeeds without changing anything. host must be a numeric
// IPv4 or IPv6 address; a name gives EINVAL.
std::error_code CTcpServer::Start(const std::string& host, unsigned port) {
    if (listener_ >= 0)
        return {};
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v6;
    } else {
        return Errno(EINVAL);
    }
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Errno();
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // getsockname reads the bound address back, so with port 0 the port the system picked ends up
    // in port_.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::error_code e = Errno();
        ::close(fd);
        return e;
    }
    // If the modem refuses the output callback, the listener is closed and EBUSY returned; once
    // connected, the modem's output goes to Deliver.
    if (!modem_->Connect([this](const std::uint8_t* b, std::size_t n) { Deliver(b, n); })) {
        ::close(fd);
        return Errno(EBUSY);
    }
    port_ = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    host_ = host;
    listener_ = fd;
    // Both events are cleared before the thread starts, so a signal left over from an earlier run
    // cannot stop it or drop the first client.
    stop_.Reset();
    drop_.Reset();
    thread_ = std::thread([this] { Serve(); });
    return {};
}

// The thread is joined first so that client_ is no longer in use; the modem is disconnected next
// so that Deliver stops; only then is the client closed.
void CTcpServer::Stop() {
    if (listener_ < 0)
        return;
    stop_.Set();
    thread_.join();
    modem_->Disconnect();
    CloseClient();
    ::close(listener_);
    listener_ = -1;
}

std::string CTcpServer::PortName() const {
    // An IPv6 host contains ':' and is put in brackets: "tcp:[::1]:5000".
    const bool v6 = host_.find(':') != std::string::npos;
    return "tcp:" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

// The client is closed later on the Serve thread, not here.
void CTcpServer::DropConnection() {
    drop_.Set();
}

bool CTcpServer::HasConnection() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void CTcpServer::Deliver(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(mutex_);
    // With nobody connected the bytes go out on a line that no one listens to.
    if (!connected_)
        return;
    // A chunk that would push the backlog past 64 KiB is dropped whole: with 65000 bytes queued, a
    // 1000-byte chunk is lost. outputReady_ is still set.
    if (output_.size() + count <= kMaxBacklog)
        output_.append(reinterpret_cast<const char*>(bytes), count);
    outputReady_.Set();
}

void CTcpServer::CloseClient() {
    std::lock_guard lock(mutex_);
    if (client_ >= 0)
        ::close(client_);
    client_ = -1;
    connected_ = false;
    output_.clear();
}

// True only when bytes were handed to the modem; end of stream or a hard error closes the client.
bool CTcpServer::TakeInput(std::uint8_t* buffer, std::size_t size) {
    ssize_t n = ::recv(client_, buffer, size, MSG_DONTWAIT);
    if (n > 0) {
        modem_->Receive(buffer, static_cast<std::size_t>(n), SimClock::now());
        return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        CloseClient();
    return false;
}

void CTcpServer::Serve() {
    std::uint8_t buffer[4096];
    for (;;) {
        bool pending = false;
        {
            std::lock_guard lock(mutex_);
            // outputReady_ is reset under the same lock Deliver takes, so any output queued after
            // this sets it again and wakes poll.
            pending = !output_.empty();
            if (!pending)
                outputReady_.Reset();
        }
        // While output is pending, outputReady_ is not watched and the client waits for POLLOUT
        // instead, so poll wakes when the socket can take more.
        pollfd fds[5] = {{listener_, POLLIN, 0},
                         {stop_.Fd(), POLLIN, 0},
                         {drop_.Fd(), POLLIN, 0},
                         {outputReady_.Fd(), static_cast<short>(pending ? 0 : POLLIN), 0},
                         {client_, static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0}};
        // Without a client, its slot is left out of the poll.
        if (::poll(fds, client_ >= 0 ? 5 : 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stop wins over every other event in the same round.
        if (fds[1].revents & POLLIN)
            return;
        if (fds[2].revents & POLLIN) {
            drop_.Reset();
            CloseClient();
            continue;
        }
        // The open connection first: a program that closed it and connects again finds the
        // service free.
        if (client_ >= 0) {
            const short events = fds[4].revents;
            if (events & POLLIN)
                TakeInput(buffer, sizeof buffer);
            else if (events & (POLLERR | POLLHUP))
                CloseClient();
            if (client_ >= 0 && (events & POLLOUT)) {
                std::lock_guard lock(mutex_);
                // The send runs under mutex_ so Deliver cannot append meanwhile; whatever a
                // partial send leaves stays at the front for the next round.
                ssize_t n = ::send(client_, output_.data(), output_.size(), MSG_NOSIGNAL);
                if (n > 0)
                    output_.erase(0, static_cast<std::size_t>(n));
            }
        }
        if (fds[0].revents & POLLIN) {
            // The old connection's input is drained first. If that ends in a close, the new
            // connection is taken; otherwise it is closed at once, so only one client is served at
            // a time.
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                // What the open connection still holds comes first; it may end with its close.
                while (client_ >= 0 && TakeInput(buffer, sizeof buffer)) {
                }
                std::lock_guard lock(mutex_);
                if (client_ >= 0) {
                    ::close(fd);
                } else {
                    int on = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    client_ = fd;
                    connected_ = true;
                }
            }
        }
    }
}
