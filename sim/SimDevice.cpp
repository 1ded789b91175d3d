// In-process serial device connected to a simulated modem.
#include "sim/SimDevice.h"

#include <poll.h>

#include <cerrno>
#include <vector>

#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"

namespace {

// Wraps a POSIX errno value so callers can compare it with std::errc values.
std::error_code Errno(int e) {
    return {e, std::generic_category()};
}

}  // namespace

CSimDevice::~CSimDevice() {
    Close();
}

std::error_code CSimDevice::Open(const std::string& path) {
    // Any modem already connected is released first, so opening again never keeps two connections.
    Close();
    const std::string prefix = kSimPortPrefix;
    // The prefix is stripped only when the path begins with it; any other path is taken as the
    // registered name itself.
    const std::string name = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
    std::shared_ptr<CSimModem> modem = FindSimModem(name);
    if (!modem)
        return Errno(ENOENT);
    auto inbox = std::make_shared<SInbox>();
    // The sink holds the inbox by shared pointer, so the inbox lives as long as the modem keeps
    // the sink, even past a Close.
    const bool connected = modem->Connect([inbox](const std::uint8_t* bytes, std::size_t count) {
        std::lock_guard lock(inbox->mutex);
        inbox->bytes.insert(inbox->bytes.end(), bytes, bytes + count);
        inbox->readable.Set();
    });
    // Connect refuses while another host holds the modem; modem_ stays empty and the device stays
    // closed.
    if (!connected)
        return Errno(EBUSY);
    modem_ = std::move(modem);
    inbox_ = std::move(inbox);
    return {};
}

std::error_code CSimDevice::Close() {
    if (!modem_)
        return {};
    modem_->Disconnect();
    modem_.reset();
    inbox_.reset();
    return {};
}

bool CSimDevice::IsOpen() const {
    return modem_ != nullptr;
}

std::error_code CSimDevice::Configure(const SPortSettings& settings) {
    if (!modem_)
        return Errno(EBADF);
    modem_->SetHostFraming(settings);
    return {};
}

// Takes up to count bytes from the front; it returns 0 when nothing is waiting, and errors come
// back as negative errno values.
long CSimDevice::ReadSome(std::uint8_t* buffer, std::size_t count) {
    if (!inbox_)
        return -EBADF;
    std::lock_guard lock(inbox_->mutex);
    std::size_t n = std::min(count, inbox_->bytes.size());
    std::copy_n(inbox_->bytes.begin(), n, buffer);
    inbox_->bytes.erase(inbox_->bytes.begin(), inbox_->bytes.begin() + static_cast<long>(n));
    // The event is reset only once the inbox is empty, so a poll on it keeps waking while any byte
    // is left.
    if (inbox_->bytes.empty())
        inbox_->readable.Reset();
    return static_cast<long>(n);
}

long CSimDevice::WriteSome(const std::uint8_t* bytes, std::size_t count) {
    if (!modem_)
        return -EBADF;
    // The modem takes everything at once; the host's own pacing is not modelled.
    modem_->Receive(bytes, count, SimClock::now());
    return static_cast<long>(count);
}

WaitResult CSimDevice::WaitReadable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) {
    // A local copy of the shared pointer keeps the inbox alive while poll blocks, even if Close
    // runs meanwhile.
    std::shared_ptr<SInbox> inbox = inbox_;
    if (!inbox)
        return WaitResult::Failed;
    std::vector<pollfd> fds{{inbox->readable.Fd(), POLLIN, 0}};
    for (const CPollEvent* e : wake)
        if (e)
            fds.push_back({e->Fd(), POLLIN, 0});
    for (;;) {
        int r = ::poll(fds.data(), fds.size(), timeoutMs);
        // A signal that interrupts poll makes it start again with the full timeout.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return WaitResult::Failed;
        if (r == 0)
            return WaitResult::TimedOut;
        // Data is checked first, so when data and a wake event arrive together the caller gets
        // Ready.
        if (fds[0].revents & POLLIN)
            return WaitResult::Ready;
        return WaitResult::Woken;
    }
}

// Writing never waits, because WriteSome hands every byte to the modem at once.
WaitResult CSimDevice::WaitWritable(int, std::initializer_list<const CPollEvent*>) {
    return modem_ ? WaitResult::Ready : WaitResult::Failed;
}

std::size_t CSimDevice::BytesWaiting() {
    if (!inbox_)
        return 0;
    std::lock_guard lock(inbox_->mutex);
    return inbox_->bytes.size();
}

// Only received bytes are flushed; written bytes are never held on this side, so the transmit flag
// has nothing to clear.
std::error_code CSimDevice::Flush(bool receive, bool) {
    if (!inbox_)
        return Errno(EBADF);
    if (receive) {
        std::lock_guard lock(inbox_->mutex);
        inbox_->bytes.clear();
        inbox_->readable.Reset();
    }
    return {};
}

std::error_code CSimDevice::SetBreak(bool on) {
    if (!modem_)
        return Errno(EBADF);
    modem_->SetBreak(on);
    return {};
}

void CSimDevice::SetRts(bool active) {
    if (modem_)
        modem_->SetRts(active);
}

void CSimDevice::SetDtr(bool active) {
    if (modem_)
        modem_->SetDtr(active);
}

std::error_code CSimDevice::GetModemStatus(unsigned& status) {
    if (!modem_)
        return Errno(EBADF);
    status = modem_->LineStatus();
    return {};
}
