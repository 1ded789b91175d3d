// termios backend: raw mode, exclusive open, poll()-based waits, modem lines by ioctl.
#include "serial/TermiosDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "serial/DeviceWait.h"
#include "serial/PollEvent.h"

namespace {

std::error_code Errno(int e = errno) {
    return {e, std::generic_category()};
}

// Errors by which a pseudo-terminal or a simple driver says it has no modem lines.
bool NoModemLines(int e) {
    return e == ENOTTY || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP;
}

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool IsPseudoTerminal(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    const unsigned number = major(info.st_rdev);
    return number >= 136 && number <= 143;
}

// Maps a rate to its termios constant; any rate not listed, 0 included, gives B0, which Configure
// takes as "no standard constant".
speed_t StandardSpeed(unsigned baud) {
    switch (baud) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 200:
            return B200;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 500000:
            return B500000;
        case 576000:
            return B576000;
        case 921600:
            return B921600;
        case 1000000:
            return B1000000;
        case 1152000:
            return B1152000;
        case 1500000:
            return B1500000;
        case 2000000:
            return B2000000;
        case 2500000:
            return B2500000;
        case 3000000:
            return B3000000;
        case 3500000:
            return B3500000;
        case 4000000:
            return B4000000;
        default:
            return B0;
    }
}

}  // namespace

CTermiosDevice::~CTermiosDevice() {
    Close();
}

std::error_code CTermiosDevice::Open(const std::string& path) {
    // Closing first releases a previously open descriptor and its lock, so Open can be called
    // again on the same object.
    Close();
    // O_NONBLOCK keeps the open from waiting for carrier and makes each later read and write
    // non-blocking; O_NOCTTY keeps the port from becoming the process's controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Errno();
    if (!::isatty(fd)) {
        ::close(fd);
        return Errno(ENOTTY);
    }
    // TIOCEXCL alone does not stop root from opening the device again; the lock does,
    // and it also holds across processes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere shows as EWOULDBLOCK and is reported as EBUSY, so the caller sees
        // a busy port.
        int e = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return Errno(e);
    }
    ::ioctl(fd, TIOCEXCL);
    // TIOCEXCL also refuses further opens of the tty by non-root processes; its failure is
    // ignored.
    fd_ = fd;
    return {};
}

std::error_code CTermiosDevice::Close() {
    // Closing an already closed device succeeds. Exclusive mode is cleared before the close, and
    // closing the only descriptor drops the flock as well.
    if (fd_ < 0)
        return {};
    ::ioctl(fd_, TIOCNXCL);
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? std::error_code{} : Errno();
}

std::error_code CTermiosDevice::Configure(const SPortSettings& s) {
    termios tio{};
    // Reads the current attributes first so that fields not set here keep their values; a closed
    // port fails here with EBADF.
    if (::tcgetattr(fd_, &tio) != 0)
        return Errno();
    ::cfmakeraw(&tio);
    // After cfmakeraw, CLOCAL ignores the modem lines and CREAD turns the receiver on; size,
    // parity, stop and RTS/CTS bits are then cleared so nothing from an earlier setting survives.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
        case 5:
            tio.c_cflag |= CS5;
            break;
        case 6:
            tio.c_cflag |= CS6;
            break;
        case 7:
            tio.c_cflag |= CS7;
            break;
        default:
            tio.c_cflag |= CS8;
            break;
    }
    switch (s.parity) {
        case kParityOdd:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case kParityEven:
            tio.c_cflag |= PARENB;
            break;
        // With CMSPAR the parity bit is fixed: set with PARODD (mark), and clear without it
        // (space).
        case kParityMark:
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case kParitySpace:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // Linux has no 1.5 stop bits outside 5-bit characters, where CSTOPB means 1.5.
    if (s.stopBits != kStopOne)
        tio.c_cflag |= CSTOPB;
    // Both kStopOneAndHalf and kStopTwo reach CSTOPB above. RTS/CTS flow is enabled only when
    // asked for, having been cleared above.
    if (s.ctsOutFlow)
        tio.c_cflag |= CRTSCTS;
    // Software flow control is rebuilt from the settings: IXANY is always cleared, IXON pauses
    // output on a received XOFF, and IXOFF sends XOFF/XON as the input queue fills.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (s.xonXoffOut)
        tio.c_iflag |= IXON;
    if (s.xonXoffIn)
        tio.c_iflag |= IXOFF;
    // With O_NONBLOCK, VMIN 1 makes an empty queue read as EAGAIN and a hang-up as EOF
    // or EIO; VMIN 0 would read both as 0 bytes.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;

    speed_t speed = StandardSpeed(s.baudRate);
    // Only a standard rate is put into the termios record; for others the speed stays as read and
    // is set afterwards.
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
        // A pseudo-terminal carries no parity: it drops the bits and the call reports EINVAL.
        // Accept that there, as for its missing modem lines; a real device that refuses
        // the setting still fails.
        if (errno != EINVAL || !IsPseudoTerminal(fd_))
            return Errno();
        // Retries once without parity; data bits, stop bits and flow control stay as requested.
        tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
            return Errno();
    }
    // Example: 250000 has no constant, so the record keeps the old speed and SetArbitraryBaudRate
    // sets 250000 after tcsetattr; a rate of 0 skips both and leaves the speed unchanged.
    if (speed == B0 && s.baudRate != 0 && !SetArbitraryBaudRate(fd_, s.baudRate))
        return Errno();
    return {};
}

long CTermiosDevice::ReadSome(std::uint8_t* buffer, std::size_t count) {
    if (fd_ < 0)
        return -EBADF;
    for (;;) {
        ssize_t n = ::read(fd_, buffer, count);
        // A non-blocking tty without data says EAGAIN; end-of-file means the other side
        // hung up (a pty whose master closed, an unplugged adapter).
        if (n == 0 && count > 0)
            return -EIO;
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // EAGAIN is the empty queue and reads as 0 bytes; other errors come back as a negative
        // errno.
        return errno == EAGAIN ? 0 : -errno;
    }
}

long CTermiosDevice::WriteSome(const std::uint8_t* bytes, std::size_t count) {
    if (fd_ < 0)
        return -EBADF;
    for (;;) {
        // A full output queue makes the write return EAGAIN, which is reported as 0 so the caller
        // waits for writability.
        ssize_t n = ::write(fd_, bytes, count);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? 0 : -errno;
    }
}

WaitResult CTermiosDevice::WaitFor(short events, int timeoutMs,
                                   std::initializer_list<const CPollEvent*> wake) {
    return WaitOnDevice(fd_, events, timeoutMs, wake);
}

WaitResult CTermiosDevice::WaitReadable(int timeoutMs,
                                        std::initializer_list<const CPollEvent*> wake) {
    return WaitFor(POLLIN, timeoutMs, wake);
}

WaitResult CTermiosDevice::WaitWritable(int timeoutMs,
                                        std::initializer_list<const CPollEvent*> wake) {
    return WaitFor(POLLOUT, timeoutMs, wake);
}

std::size_t CTermiosDevice::BytesWaiting() {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0)
        return 0;
    return static_cast<std::size_t>(n);
}

std::size_t CTermiosDevice::BytesToTransmit() {
    int n = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &n) != 0 || n < 0)
        return 0;
    return static_cast<std::size_t>(n);
}

std::error_code CTermiosDevice::Flush(bool receive, bool transmit) {
    if (fd_ < 0)
        return Errno(EBADF);
    // Example: receive only gives TCIFLUSH, transmit only gives TCOFLUSH, and both give TCIOFLUSH;
    // with neither, nothing is flushed and the call succeeds.
    int which = receive && transmit ? TCIOFLUSH : receive ? TCIFLUSH : TCOFLUSH;
    if (!receive && !transmit)
        return {};
    return ::tcflush(fd_, which) == 0 ? std::error_code{} : Errno();
}

std::error_code CTermiosDevice::SetBreak(bool on) {
    if (fd_ < 0)
        return Errno(EBADF);
    // TIOCSBRK holds the line in break until TIOCCBRK clears it; timing a break is left to the
    // caller.
    if (::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0)
        return {};
    return Errno();
}

// line is a TIOCM_ bit passed by address, as TIOCMBIS and TIOCMBIC require; a failed ioctl is
// ignored, and a closed port does nothing.
void CTermiosDevice::SetLine(int line, bool active) {
    if (fd_ < 0)
        return;
    // Ptys have no modem lines; there is nothing to drive then.
    ::ioctl(fd_, active ? TIOCMBIS : TIOCMBIC, &line);
}

void CTermiosDevice::SetRts(bool active) {
    SetLine(TIOCM_RTS, active);
}
void CTermiosDevice::SetDtr(bool active) {
    SetLine(TIOCM_DTR, active);
}

std::error_code CTermiosDevice::GetModemStatus(unsigned& status) {
    status = 0;
    if (fd_ < 0)
        return Errno(EBADF);
    int bits = 0;
    // Drivers without modem lines report success with every line inactive; other ioctl errors are
    // returned with status still 0.
    if (::ioctl(fd_, TIOCMGET, &bits) != 0)
        return NoModemLines(errno) ? std::error_code{} : Errno();
    if (bits & TIOCM_CTS)
        status |= kStatusCts;
    if (bits & TIOCM_DSR)
        status |= kStatusDsr;
    if (bits & TIOCM_RI)
        status |= kStatusRing;
    if (bits & TIOCM_CD)
        status |= kStatusCd;
    return {};
}
