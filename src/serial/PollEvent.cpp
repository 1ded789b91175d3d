// eventfd-backed manual-reset event.
#include "serial/PollEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

CPollEvent::CPollEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0)
        std::abort();  // no event, no way to stop threads: nothing sensible to do
}

CPollEvent::~CPollEvent() {
    ::close(fd_);
}

void CPollEvent::Set() {
    std::uint64_t one = 1;
    // A full counter means it is set already; nothing else can fail here.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void CPollEvent::Reset() {
    std::uint64_t value;
    [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
}

bool CPollEvent::IsSet() const {
    return Wait(0);
}

bool CPollEvent::Wait(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}
