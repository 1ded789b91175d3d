// The simulated modem's record of bytes and events.
#include "sim/SimRecord.h"

#include "common/Text.h"

namespace {

// Control characters in replies shown as \r, \xNN.
std::string Printable(const std::string& text) {
    // A carriage return becomes \r, and every other byte below 0x20 or from 0x7F up becomes \xNN.
    // A line feed is not special-cased, so "OK\r\n" shows as OK\r\x0A.
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u >= 0x7F)
            out += Format("\\x%02X", u);
        else
            out += c;
    }
    return out;
}

}  // namespace

// Any value outside the listed enumerators gives "?".
const char* SimEventKindName(SimEventKind kind) {
    switch (kind) {
        case SimEventKind::EscapeAccepted:
            return "escape accepted";
        case SimEventKind::EscapeRejected:
            return "escape rejected";
        case SimEventKind::ModeChanged:
            return "mode changed";
        case SimEventKind::AtCommand:
            return "AT command";
        case SimEventKind::ApiFrame:
            return "API frame";
        case SimEventKind::ApiBadChecksum:
            return "API bad checksum";
        case SimEventKind::BinaryCommand:
            return "binary command";
        case SimEventKind::Stored:
            return "stored";
        case SimEventKind::LineChanged:
            return "line changed";
        case SimEventKind::RateMismatch:
            return "rate mismatch";
        case SimEventKind::HostSettings:
            return "host settings";
        case SimEventKind::Power:
            return "power";
        case SimEventKind::BreakAtPowerOn:
            return "break at power-on";
        case SimEventKind::BootCommand:
            return "boot command";
    }
    return "?";
}

// Every byte of the call gets the same arrival time. Each Add method drops the lock before
// notify_all and wakes all waiters, so that each re-checks its condition.
void CSimRecord::AddReceived(const std::uint8_t* bytes, std::size_t count, SimTime arrival) {
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < count; ++i)
            received_.push_back({bytes[i], arrival});
    }
    changed_.notify_all();
}

void CSimRecord::AddSent(const std::vector<STimedByte>& bytes) {
    {
        std::lock_guard lock(mutex_);
        sent_.insert(sent_.end(), bytes.begin(), bytes.end());
    }
    changed_.notify_all();
}

void CSimRecord::AddRadioData(const std::string& bytes) {
    {
        std::lock_guard lock(mutex_);
        radioData_ += bytes;
    }
    changed_.notify_all();
}

void CSimRecord::AddEvent(SSimEvent event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    changed_.notify_all();
}

// Clear sends no notification and keeps origin_, so Describe times stay relative to the record's
// construction.
void CSimRecord::Clear() {
    std::lock_guard lock(mutex_);
    received_.clear();
    sent_.clear();
    radioData_.clear();
    events_.clear();
}

// The vector is returned by value, taken under the lock, so the caller can keep it while other
// threads go on adding.
std::vector<STimedByte> CSimRecord::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<STimedByte> CSimRecord::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::string CSimRecord::RadioData() const {
    std::lock_guard lock(mutex_);
    return radioData_;
}

std::vector<SSimEvent> CSimRecord::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Matching events come out in the order they were recorded.
std::vector<SSimEvent> CSimRecord::Events(SimEventKind kind) const {
    std::lock_guard lock(mutex_);
    std::vector<SSimEvent> out;
    for (const SSimEvent& e : events_)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

// The comparison adds 1 for each match and 0 otherwise.
std::size_t CSimRecord::EventCount(SimEventKind kind) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const SSimEvent& e : events_)
        n += e.kind == kind;
    return n;
}

// wait_for with a predicate checks the condition before it first waits, so a condition that
// already holds returns true at once. The SView refers to the members themselves and is only valid
// inside the condition while the lock is held.
bool CSimRecord::WaitUntil(const std::function<bool(const SView&)>& condition,
                           std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return condition(SView{received_, sent_, radioData_, events_});
    });
}

// nth counts every event of this kind since the last Clear, not only new ones: nth 1 waits for the
// second. found is set inside the condition under the lock and stays empty on time-out.
std::optional<SSimEvent> CSimRecord::WaitForEvent(SimEventKind kind,
                                                  std::chrono::milliseconds timeout,
                                                  std::size_t nth) const {
    std::optional<SSimEvent> found;
    WaitUntil(
        [&](const SView& view) {
            std::size_t seen = 0;
            for (const SSimEvent& e : view.events)
                if (e.kind == kind && seen++ == nth) {
                    found = e;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

// Counts all radio data since the last Clear, including bytes that arrived before the call.
bool CSimRecord::WaitForRadioData(std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitUntil([count](const SView& view) { return view.radioData.size() >= count; },
                     timeout);
}

// Each line starts with the milliseconds since origin_, right-aligned in 8 columns; escape events
// also show the silence they measured.
std::string CSimRecord::Describe() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const SSimEvent& e : events_) {
        out += Format("%8lld ms %s", ToMs(e.time - origin_), SimEventKindName(e.kind));
        if (!e.detail.empty())
            out += " [" + e.detail + "]";
        if (!e.text.empty())
            out += " " + Printable(e.text);
        if (!e.reply.empty())
            out += " -> " + Printable(e.reply);
        if (e.kind == SimEventKind::EscapeAccepted || e.kind == SimEventKind::EscapeRejected)
            out += Format(" (silence before %lld ms, after %lld ms)", ToMs(e.silenceBefore),
                          ToMs(e.silenceAfter));
        out += "\n";
    }
    return out;
}
