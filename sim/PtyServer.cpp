// Pseudo-terminal transport for the simulated modem.
#include "sim/PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "sim/SimModem.h"

namespace {

// Reads errno at the call, so callers capture it before a close can change it.
std::error_code Errno(int e = errno) {
    return {e, std::generic_category()};
}

// Output nobody reads is dropped beyond this, as a full UART buffer would.
constexpr std::size_t kMaxBacklog = 64 * 1024;
// How often the slave's settings are looked at while nothing else happens: a program may
// change its rate and then only listen.
constexpr int kSettingsPollMs = 10;

std::uint32_t BaudOf(speed_t speed) {
    // Speeds outside this list map to 0, which HostSettings treats as no usable settings.
    static const struct {
        speed_t speed;
        std::uint32_t baud;
    } kSpeeds[] = {{B300, 300},      {B600, 600},       {B1200, 1200},     {B2400, 2400},
                   {B4800, 4800},    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                   {B57600, 57600},  {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
                   {B921600, 921600}};
    for (const auto& s : kSpeeds)
        if (s.speed == speed)
            return s.baud;
    return 0;
}

// The line settings the program gave the slave side, as far as a pseudo-terminal keeps them.
std::optional<SPortSettings> HostSettings(int slave) {
    termios tio{};
    // No settings when tcgetattr fails or the output speed is not in the list; the modem's host
    // framing is then cleared.
    if (::tcgetattr(slave, &tio) != 0)
        return std::nullopt;
    SPortSettings s;
    s.baudRate = BaudOf(::cfgetospeed(&tio));
    if (s.baudRate == 0)
        return std::nullopt;
    // Character sizes other than 5, 6 and 7 count as 8.
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            s.dataBits = 5;
            break;
        case CS6:
            s.dataBits = 6;
            break;
        case CS7:
            s.dataBits = 7;
            break;
        default:
            s.dataBits = 8;
            break;
    }
    if (tio.c_cflag & PARENB) {
        const bool odd = tio.c_cflag & PARODD;
        // With CMSPAR the parity bit is fixed: PARODD selects mark, otherwise space.
        if (tio.c_cflag & CMSPAR)
            s.parity = odd ? kParityMark : kParitySpace;
        else
            s.parity = odd ? kParityOdd : kParityEven;
    }
    s.stopBits = (tio.c_cflag & CSTOPB) ? kStopTwo : kStopOne;
    return s;
}

}  // namespace

CPtyServer::CPtyServer(std::shared_ptr<CSimModem> modem) : modem_(std::move(modem)) {}

CPtyServer::~CPtyServer() {
    Stop();
}

std::error_code CPtyServer::Start() {
    // A second Start while serving does nothing and reports success.
    if (master_ >= 0)
        return {};
    // Non-blocking so that a read or write in Serve never holds up the loop.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0)
        return Errno();
    char name[128];
    // grantpt and unlockpt must succeed before the slave path from ptsname_r can be opened.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        std::error_code e = Errno();
        ::close(master);
        return e;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::error_code e = Errno();
        ::close(master);
        return e;
    }
    // Raw on both sides: until a program configures the slave, its default echo would
    // send the modem's own output back to it.
    termios tio{};
    for (int fd : {master, slave}) {
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    if (!modem_->Connect([this](const std::uint8_t* b, std::size_t n) { Deliver(b, n); })) {
        ::close(slave);
        ::close(master);
        return Errno(EBUSY);
    }
    // Fields are set only after every step succeeded, so a failed Start leaves master_ at -1 and
    // Stop does nothing.
    master_ = master;
    slave_ = slave;
    slavePath_ = name;
    stop_.Reset();
    // The thread starts last, as Serve reads master_, slave_ and stop_ without a lock.
    thread_ = std::thread([this] { Serve(); });
    return {};
}

void CPtyServer::Stop() {
    if (master_ < 0)
        return;
    // The thread is joined before the descriptors close so that Serve never polls a closed one.
    stop_.Set();
    thread_.join();
    modem_->Disconnect();
    ::close(slave_);
    ::close(master_);
    slave_ = master_ = -1;
}

void CPtyServer::Deliver(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(outputMutex_);
    // A chunk that would pass 64 KiB is dropped whole: with 65,000 bytes waiting, 1,000 more make
    // 66,000, above 65,536, and all 1,000 are lost.
    if (output_.size() + count <= kMaxBacklog)
        output_.append(reinterpret_cast<const char*>(bytes), count);
    outputReady_.Set();
}

void CPtyServer::UpdateHostSettings() {
    std::optional<SPortSettings> settings = HostSettings(slave_);
    if (settings == hostSettings_)
        return;
    hostSettings_ = settings;
    if (settings)
        modem_->SetHostFraming(*settings);
    else
        modem_->ClearHostFraming();
}

void CPtyServer::Serve() {
    std::uint8_t buffer[4096];
    for (;;) {
        bool pending = false;
        {
            std::lock_guard lock(outputMutex_);
            pending = !output_.empty();
            // outputReady_ is reset only under the lock and with nothing queued, so a Deliver
            // after this point sets it again and wakes the poll.
            if (!pending)
                outputReady_.Reset();
        }
        // POLLOUT is asked for only with output waiting; otherwise the loop waits on outputReady_,
        // since a writable master would wake it at once.
        pollfd fds[3] = {{master_, static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0},
                         {stop_.Fd(), POLLIN, 0},
                         {outputReady_.Fd(), static_cast<short>(pending ? 0 : POLLIN), 0}};
        // The 10 ms time-out lets UpdateHostSettings run even when no bytes move.
        if (::poll(fds, 3, kSettingsPollMs) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop event is checked first, so Stop is obeyed even with data waiting.
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return;
        // Before the bytes: they went out at the rate set when they were written.
        UpdateHostSettings();
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                modem_->Receive(buffer, static_cast<std::size_t>(n), SimClock::now());
        }
        if (fds[0].revents & POLLOUT) {
            std::lock_guard lock(outputMutex_);
            // A partial write erases only what went out; the rest waits for the next round.
            ssize_t n = ::write(master_, output_.data(), output_.size());
            if (n > 0)
                output_.erase(0, static_cast<std::size_t>(n));
        }
    }
}
