// Scripted modem with an Ember bootloader.
#include "EmberDevice.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OwnBootloaderDevice.h"

namespace {
constexpr std::uint32_t kEmberRate = 115200;
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
// A frame is SOH, block number, its complement, 128 data bytes and a big-endian CRC: 3 + 128 + 2 =
// 133 bytes, the size OnByte collects before calling OnBlock.
constexpr std::size_t kBlockBytes = 128;
}  // namespace

// rx is spawned before Start; without an rxFolder the upload choice falls back to the built-in
// receiver in OnByte and OnBlock.
CEmberDevice::CEmberDevice(SEmberConfig config)
    : CPtyDevice(kEmberRate), config_(std::move(config)) {
    if (!config_.rxFolder.empty())
        SpawnRx();
    Start();
}

// rx is sent SIGTERM and reaped here only if PumpRx has not already reaped it and set rxPid_ to
// -1.
CEmberDevice::~CEmberDevice() {
    Stop();
    if (rxPid_ > 0) {
        ::kill(rxPid_, SIGTERM);
        ::waitpid(rxPid_, nullptr, 0);
    }
    if (rxSocket_ >= 0)
        ::close(rxSocket_);
}

// rx's stdin and stdout both become pair[1], so the bytes OnByte sends reach rx and its replies
// come back on pair[0]; if socketpair fails the device runs without rx.
void CEmberDevice::SpawnRx() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    // The paths are built before fork, so the child only uses their c_str pointers.
    const std::string folder = config_.rxFolder.string();
    const std::string errors = (config_.rxFolder / "rx.log").string();
    const char* argv[] = {"rx", "-c", "-b", "-q", kRxFileName, nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        const int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(pair[1], 0);
        ::dup2(pair[1], 1);
        if (log >= 0)
            ::dup2(log, 2);
        ::execv("/usr/bin/rx", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(pair[1]);
    // With pair[1] closed in this process, rx's exit leaves no writer, and read on pair[0] returns
    // 0, which PumpRx takes as the end of the upload.
    rxSocket_ = pair[0];
    // The next line makes reads non-blocking, so PumpRx's loop stops at -1 once the socket is
    // drained instead of stalling.
    rxPid_ = pid;
    ::fcntl(rxSocket_, F_SETFL, ::fcntl(rxSocket_, F_GETFL) | O_NONBLOCK);
}

std::vector<std::vector<std::uint8_t>> CEmberDevice::Blocks() {
    std::lock_guard lock(mutex_);
    return blocks_;
}

int CEmberDevice::BlockAttempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
}

std::string CEmberDevice::MenuChoices() {
    std::lock_guard lock(mutex_);
    return choices_;
}

bool CEmberDevice::Running() {
    std::lock_guard lock(mutex_);
    return state_ == State::Running;
}

int CEmberDevice::RxExitStatus() {
    std::lock_guard lock(mutex_);
    return rxStatus_;
}

// Moves what rx sent to the line (while relaying) or keeps it for later.
void CEmberDevice::PumpRx() {
    if (rxSocket_ < 0)
        return;
    std::uint8_t buffer[256];
    for (;;) {
        const ssize_t n = ::read(rxSocket_, buffer, sizeof buffer);
        if (n > 0) {
            // Whatever rx writes before the upload is chosen is held in rxHeld_ and sent to the
            // line right after "begin upload".
            if (state_ == State::Relay)
                Send(std::vector<std::uint8_t>(buffer, buffer + n));
            else
                rxHeld_.insert(rxHeld_.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0) {
            // rx ended: the upload is over and the menu returns.
            ::close(rxSocket_);
            rxSocket_ = -1;
            int status = 0;
            if (::waitpid(rxPid_, &status, 0) == rxPid_)
                rxStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            rxPid_ = -1;
            // Only a relaying upload returns to the menu; once rx has ended, a later '1' uses the
            // built-in receiver, because rxSocket_ is now -1.
            if (state_ == State::Relay) {
                state_ = State::Menu;
                Send(std::string("\r\nSerial upload complete\r\n") + kMenu);
            }
        }
        return;
    }
}

void CEmberDevice::OnIdle() {
    PumpRx();
}

void CEmberDevice::OnByte(std::uint8_t byte) {
    switch (state_) {
        case State::Running:
            return;
        case State::Relay:
            if (rxSocket_ >= 0)
                ::send(rxSocket_, &byte, 1, MSG_NOSIGNAL);
            return;
        case State::Upload:
            // EOT counts only between frames; it is ACKed and the menu returns, while expected_
            // keeps its value.
            if (block_.empty() && byte == kEot) {
                Send(std::vector<std::uint8_t>{kAck});
                Send(std::string("\r\nSerial upload complete\r\n") + kMenu);
                state_ = State::Menu;
                return;
            }
            if (block_.empty() && byte != kSoh)
                return;
            block_.push_back(byte);
            if (block_.size() == 3 + kBlockBytes + 2) {
                OnBlock();
                // The buffer is cleared whatever OnBlock answered, so a resent frame is collected
                // again from its SOH.
                block_.clear();
            }
            return;
        case State::Menu:
            break;
    }
    if (byte == '\r') {
        Send(kMenu);
    } else if (byte == '1') {
        choices_ += '1';
        Send("\r\nbegin upload\r\n");
        if (rxSocket_ >= 0) {
            state_ = State::Relay;
            Send(rxHeld_);
            rxHeld_.clear();
        } else {
            state_ = State::Upload;
            // Without the "C" the sender gets no request, which the tests expect to end as
            // kFlashNoBootloader with no attempts.
            if (!config_.noUploadRequest)
                Send("C");
        }
    } else if (byte == '2') {
        choices_ += '2';
        Send("2\r\nexecuting image\r\n");
        state_ = State::Running;
    }
}

void CEmberDevice::OnBlock() {
    ++attempts_;
    if (config_.garbageReply) {
        Send("?");
        return;
    }
    // naks_ restarts at 0 for each accepted block: with naksPerBlock 9, every block is NAKed nine
    // times and taken on its tenth frame.
    if (naks_ < config_.naksPerBlock) {
        ++naks_;
        Send(std::vector<std::uint8_t>{kNak});
        return;
    }
    const std::vector<std::uint8_t> data(block_.begin() + 3, block_.begin() + 3 + kBlockBytes);
    const std::uint16_t crc =
        static_cast<std::uint16_t>((block_[3 + kBlockBytes] << 8) | block_[4 + kBlockBytes]);
    // A repeated or skipped block number, a bad complement or a CRC mismatch is NAKed; expected_
    // wraps from 255 to 0 because it is a uint8_t.
    if (block_[1] != expected_ || block_[2] != static_cast<std::uint8_t>(255 - expected_) ||
        crc != BitwiseCrc16(data, 0x1021)) {
        Send(std::vector<std::uint8_t>{kNak});
        return;
    }
    blocks_.push_back(data);
    ++expected_;
    naks_ = 0;
    Send(std::vector<std::uint8_t>{kAck});
}
