// TCP backend: a non-blocking stream socket with no delay, poll()-based waits like a tty.
#include "serial/TcpDevice.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "serial/DeviceWait.h"
#include "serial/PollEvent.h"

namespace {

std::error_code Errno(int e = errno) {
    return {e, std::generic_category()};
}

// Connects one address within the time-out; the socket, or -1 with errno set.
int ConnectTo(const addrinfo& address, int timeoutMs) {
    // The socket is non-blocking from the start, so connect returns EINPROGRESS instead of
    // waiting, and the poll below bounds the wait by timeoutMs.
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      address.ai_protocol);
    if (fd < 0)
        return -1;
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int r;
            do {
                r = ::poll(&p, 1, timeoutMs);
            } while (r < 0 && errno == EINTR);
            // Writability only says that the attempt finished; SO_ERROR tells whether it
            // succeeded. A poll that sees nothing within the time-out counts as ETIMEDOUT.
            socklen_t length = sizeof error;
            if (r == 0)
                error = ETIMEDOUT;
            else if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        ::close(fd);
        // close may change errno, so the connect error is stored again for the caller's loop.
        errno = error;
        return -1;
    }
    // Guard times around an escape sequence depend on each byte leaving when it is written.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

// Example: "tcp:[::1]:2000" has rest "[::1]:2000"; the last colon splits it, and the brackets are
// stripped to give host "::1" and port 2000. Taking the last colon lets an IPv6 host keep its own
// colons.
bool ParseTcpPortName(const std::string& name, std::string& host, unsigned& port) {
    const std::string prefix = kTcpPortPrefix;
    if (name.rfind(prefix, 0) != 0)
        return false;
    const std::string rest = name.substr(prefix.size());
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string digits = rest.substr(colon + 1);
    unsigned value = 0;
    // from_chars must consume every digit: "23x", an empty port and "-1" all fail, as do 0 and
    // anything above 65535.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size() || value == 0 || value > 65535 ||
        host.empty())
        return false;
    port = value;
    return true;
}

CTcpDevice::~CTcpDevice() {
    Close();
}

std::error_code CTcpDevice::Open(const std::string& path) {
    Close();
    std::string host;
    unsigned port = 0;
    if (!ParseTcpPortName(path, host, port))
        return Errno(EINVAL);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // getaddrinfo reports its own codes, not errno values, so any failure is reported as
    // EHOSTUNREACH.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return Errno(EHOSTUNREACH);
    int error = EHOSTUNREACH;
    // Each resolved address is tried in turn until one connects; error keeps the errno of the last
    // failure. The loop needs fd_ at -1, which the Close above ensures.
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        fd_ = ConnectTo(*a, kConnectTimeoutMs);
        if (fd_ < 0)
            error = errno;
    }
    ::freeaddrinfo(found);
    return fd_ >= 0 ? std::error_code{} : Errno(error);
}

std::error_code CTcpDevice::Close() {
    if (fd_ < 0)
        return {};
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? std::error_code{} : Errno();
}

std::error_code CTcpDevice::Configure(const SPortSettings&) {
    return fd_ >= 0 ? std::error_code{} : Errno(EBADF);
}

long CTcpDevice::ReadSome(std::uint8_t* buffer, std::size_t count) {
    if (fd_ < 0)
        return -EBADF;
    for (;;) {
        // MSG_DONTWAIT makes the call non-blocking on its own, whatever the descriptor's flags.
        ssize_t n = ::recv(fd_, buffer, count, MSG_DONTWAIT);
        // The service closed the connection: the same as a tty whose device went away.
        if (n == 0 && count > 0)
            return -EIO;
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // EAGAIN means there is nothing to read now and maps to 0; any other failure becomes a
        // negative errno.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
    }
}

long CTcpDevice::WriteSome(const std::uint8_t* bytes, std::size_t count) {
    if (fd_ < 0)
        return -EBADF;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE result instead of a
        // SIGPIPE that would end the process.
        ssize_t n = ::send(fd_, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
    }
}

WaitResult CTcpDevice::WaitFor(short events, int timeoutMs,
                               std::initializer_list<const CPollEvent*> wake) {
    return WaitOnDevice(fd_, events, timeoutMs, wake);
}

WaitResult CTcpDevice::WaitReadable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) {
    return WaitFor(POLLIN, timeoutMs, wake);
}

WaitResult CTcpDevice::WaitWritable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) {
    return WaitFor(POLLOUT, timeoutMs, wake);
}

std::size_t CTcpDevice::BytesWaiting() {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0)
        return 0;
    return static_cast<std::size_t>(n);
}

// SIOCOUTQNSD counts the bytes in the send queue that the socket has not yet sent; a failed query
// reads as 0.
std::size_t CTcpDevice::BytesToTransmit() {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQNSD, &n) != 0 || n < 0)
        return 0;
    return static_cast<std::size_t>(n);
}

std::error_code CTcpDevice::Flush(bool receive, bool) {
    if (fd_ < 0)
        return Errno(EBADF);
    // Bytes already handed to the network cannot be taken back; what has arrived is dropped.
    if (receive) {
        std::uint8_t scrap[512];
        // Reads and discards in 512-byte chunks until nothing is left; an error or a closed
        // connection also ends the loop.
        while (ReadSome(scrap, sizeof scrap) > 0) {
        }
    }
    return {};
}

std::error_code CTcpDevice::SetBreak(bool) {
    return fd_ >= 0 ? std::error_code{} : Errno(EBADF);
}

void CTcpDevice::SetRts(bool) {}

void CTcpDevice::SetDtr(bool) {}

std::error_code CTcpDevice::GetModemStatus(unsigned& status) {
    // Cleared first, so CTS, DSR, ring and CD always read inactive; only a closed socket is an
    // error.
    status = 0;
    return fd_ >= 0 ? std::error_code{} : Errno(EBADF);
}
