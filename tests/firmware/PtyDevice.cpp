// Pty device base.
#include "PtyDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Scans the table for an exact match on the termios speed constant. Any speed the table lacks
// gives 0, and 0 never equals a nonzero line rate, so bytes sent at such a rate all count as
// noise.
std::uint32_t BaudOfSpeed(unsigned speed) {
    static const struct {
        speed_t speed;
        std::uint32_t baud;
    } kSpeeds[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},    {B9600, 9600},
                   {B19200, 19200},   {B38400, 38400},   {B57600, 57600},  {B115200, 115200},
                   {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& s : kSpeeds)
        if (s.speed == speed)
            return s.baud;
    return 0;
}

// If this open fails, slave_ stays -1, HostRate then reports 0, and every byte the device reads
// counts as noise.
CPtyDevice::CPtyDevice(std::uint32_t lineRate) : lineRate_(lineRate) {
    // A second descriptor on the slave lets the device see the rate the program set.
    slave_ = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

CPtyDevice::~CPtyDevice() {
    Stop();
    if (slave_ >= 0)
        ::close(slave_);
}

void CPtyDevice::Start() {
    thread_ = std::thread([this] { Body(); });
}

// quit_ is set before the join. The loop sees it within one 10 ms poll timeout or one read. The
// destructor calls Stop again, and the joinable check makes that second call do nothing.
void CPtyDevice::Stop() {
    quit_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::size_t CPtyDevice::NoiseBytes() {
    std::lock_guard lock(mutex_);
    return noise_;
}

std::size_t CPtyDevice::BytesReceived() {
    std::lock_guard lock(mutex_);
    return received_;
}

std::uint32_t CPtyDevice::LineRate() {
    std::lock_guard lock(mutex_);
    return lineRate_;
}

std::uint32_t CPtyDevice::HostRate() const {
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0)
        return 0;
    return BaudOfSpeed(::cfgetospeed(&tio));
}

void CPtyDevice::Send(const std::string& bytes) {
    pty_.Write(bytes);
}

void CPtyDevice::Send(const std::vector<std::uint8_t>& bytes) {
    pty_.Write(bytes);
}

// Each pass waits at most 10 ms. A timeout, or an event without POLLIN, runs OnIdle under the
// mutex and polls again. So OnIdle runs at least every 10 ms even when the program sends nothing.
void CPtyDevice::Body() {
    while (!quit_) {
        pollfd p{pty_.MasterFd(), POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
            std::lock_guard lock(mutex_);
            OnIdle();
            continue;
        }
        std::uint8_t buffer[512];
        const ssize_t n = ::read(pty_.MasterFd(), buffer, sizeof buffer);
        if (n <= 0)
            continue;
        // The host rate is read once per read, before the mutex is taken, so every byte of one
        // chunk of up to 512 bytes is judged against the same port setting.
        const std::uint32_t host = HostRate();
        std::lock_guard lock(mutex_);
        // received_ counts every byte whatever the rate, so BytesReceived minus NoiseBytes is the
        // number of bytes handed to OnByte.
        received_ += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n; ++i) {
            // lineRate_ is compared again for each byte, so a rate that OnByte changes through
            // SetLineRate applies from the next byte of the same chunk.
            if (host == lineRate_)
                OnByte(buffer[i]);
            else
                ++noise_;
        }
        OnIdle();
    }
}
