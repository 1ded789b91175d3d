// poll() on a device descriptor with wake events.
#include "serial/DeviceWait.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <vector>

#include "serial/PollEvent.h"

WaitResult WaitOnDevice(int fd, short events, int timeoutMs,
                        std::initializer_list<const CPollEvent*> wake) {
    if (fd < 0)
        return WaitResult::Failed;
    std::vector<pollfd> fds;
    // POLLRDHUP is always requested so that a socket peer's close is reported even when only
    // writability is awaited.
    fds.push_back({fd, static_cast<short>(events | POLLRDHUP), 0});
    for (const CPollEvent* e : wake)
        if (e)
            fds.push_back({e->Fd(), POLLIN, 0});
    int r;
    do {
        r = ::poll(fds.data(), fds.size(), timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return WaitResult::Failed;
    if (r == 0)
        return WaitResult::TimedOut;
    // A set wake event wins over device readiness, so a stop is seen even while data keeps
    // arriving.
    for (std::size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents & POLLIN)
            return WaitResult::Woken;
    // Data still waiting is read first.
    const bool hungUp = (fds[0].revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
    // Only a read wait checks the queue: a hang-up with bytes left falls through to Ready, and one
    // with none, or whose count cannot be read, fails.
    int waiting = 0;
    if (hungUp && (events & POLLIN) && (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0))
        return WaitResult::Failed;
    if (fds[0].revents & events)
        return WaitResult::Ready;
    return WaitResult::Failed;
}
