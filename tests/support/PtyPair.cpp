// Pseudo-terminal pair.
#include "support/PtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

CPtyPair::CPtyPair() {
    // The master must be granted and unlocked before the slave side can be opened; O_NOCTTY keeps
    // it from becoming this process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128];
    // ptsname_r gives the slave's path, which the other side opens.
    if (::ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("no pty name");
    slavePath_ = name;
    // The master side passes bytes through untouched.
    termios tio{};
    ::tcgetattr(master_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
}

CPtyPair::~CPtyPair() {
    CloseMaster();
}

// Setting -1 makes a second call, such as the destructor's after an explicit close, do nothing.
void CPtyPair::CloseMaster() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

void CPtyPair::Write(const std::string& bytes) {
    Write(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void CPtyPair::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped until all
    // are written.
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            throw std::runtime_error("pty write failed");
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> CPtyPair::Read(std::size_t count, int timeoutMs) {
    std::vector<std::uint8_t> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Waits at most timeoutMs in all, polling with what is left; a poll that times out or is
    // interrupted just re-checks the deadline.
    while (out.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            break;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        std::uint8_t buffer[256];
        std::size_t want = std::min(sizeof buffer, count - out.size());
        ssize_t n = ::read(master_, buffer, want);
        // An end or error on read stops early and returns whatever arrived, possibly fewer than
        // count bytes.
        if (n <= 0)
            break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}
