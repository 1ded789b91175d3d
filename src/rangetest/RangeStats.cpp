// The range test's packet counters, percentage, RSSI clamping and per-packet records.
#include "rangetest/RangeStats.h"

#include "common/Text.h"

// With no packets the text is "0.0" instead of a division by zero. For example, 2 good of 3 gives
// "66.7".
std::string PercentText(std::uint32_t good, std::uint32_t total) {
    if (total == 0)
        return "0.0";
    return Format("%3.1f", static_cast<double>(good) / total * 100.0);
}

// The fraction is truncated, not rounded: 2 of 3 gives 66. 100 comes only when every packet was
// good.
int PercentBar(std::uint32_t good, std::uint32_t total) {
    if (total == 0)
        return 0;
    return static_cast<int>(static_cast<double>(good) / total * 100.0);
}

// A reading of 0 is treated like the weakest value. For example, -500 and 0 give -104, -39 and -20
// give -40, and -60 stays -60. The results always lie within kRssiMin to kRssiMax.
int ClampRssi(int dBm) {
    if (dBm == 0 || dBm < SStatsDisplay::kRssiMin)
        return SStatsDisplay::kRssiMin;
    if (dBm >= -39)
        return SStatsDisplay::kRssiMax;
    return dBm;
}

const char* ResultName(PacketResult result) {
    switch (result) {
        case PacketResult::Good:
            return "good";
        case PacketResult::Bad:
            return "bad";
        case PacketResult::Ack:
            return "ACK";
        case PacketResult::Cca:
            return "CCA";
        case PacketResult::Purge:
            return "purge";
    }
    // Reached only for a value that matches none of the enumerators.
    return "bad";
}

std::string ResultsCsv(const std::vector<SPacketRecord>& records) {
    std::string text = "time_s,packet,result,rssi_dbm\n";
    for (const SPacketRecord& r : records) {
        // The milliseconds are split into seconds and a three-digit remainder, so 12345 ms is
        // written "12.345". The RSSI column is left empty for a packet without one.
        text +=
            Format("%llu.%03llu,%u,%s,", static_cast<unsigned long long>(r.ms / 1000),
                   static_cast<unsigned long long>(r.ms % 1000), r.packet, ResultName(r.result));
        if (r.rssi)
            text += Format("%d", *r.rssi);
        text += "\n";
    }
    return text;
}

// Record times count from construction until the first reset restarts the clock.
CRangeStats::CRangeStats() {
    clock_.Start();
}

void CRangeStats::SetLimit(bool on, std::uint32_t packets) {
    std::lock_guard lock(mutex_);
    limitOn_ = on;
    limit_ = packets;
}

// The caller holds mutex_. A pending transmit failure turns a bad packet's result into Ack, Cca or
// Purge. It is cleared on every judged packet, so it only ever applies to the next one. Without a
// packet number, the record takes the current sent count.
bool CRangeStats::Count(bool good, std::optional<std::uint32_t> packet) {
    std::uint32_t& counter = good ? display_.good : display_.bad;
    ++counter;
    ++display_.total;
    PacketResult result = good ? PacketResult::Good : PacketResult::Bad;
    if (!good && failure_)
        result = *failure_;
    failure_.reset();
    AddRecord(packet.value_or(display_.sent), result);
    // When the limit is reached, ResetLocked has already set the texts to their starting values.
    // The step returns before they are rebuilt, and the return value tells the caller the counters
    // were cleared.
    if (limitOn_ && display_.total >= limit_) {
        ResetLocked();
        return false;
    }
    display_.goodText = Format("%u", display_.good);
    display_.badText = Format("%u", display_.bad);
    display_.percentText = PercentText(display_.good, display_.total);
    display_.percentBar = PercentBar(display_.good, display_.total);
    return true;
}

void CRangeStats::Good(std::optional<std::uint32_t> packet) {
    {
        std::lock_guard lock(mutex_);
        Count(true, packet);
    }
    // Changed runs after the lock's scope ends. A handler that calls Display would otherwise block
    // on the same std::mutex.
    Changed();
}

void CRangeStats::Bad(std::optional<std::uint32_t> packet) {
    {
        std::lock_guard lock(mutex_);
        Count(false, packet);
    }
    Changed();
}

void CRangeStats::Gap(std::uint32_t packet, std::uint32_t gap) {
    {
        std::lock_guard lock(mutex_);
        // The missing numbers are recorded as Bad in ascending order, then packet as Good. For
        // example, packet 10 with gap 3 records 8 and 9 bad and 10 good, adding 1 good, 2 bad and
        // 3 to the total.
        for (std::uint32_t missing = gap - 1; missing > 0; --missing)
            AddRecord(packet - missing, PacketResult::Bad);
        AddRecord(packet, PacketResult::Good);
        display_.good += 1;
        display_.bad += gap - 1;
        display_.total += gap;
        display_.goodText = Format("%u", display_.good);
        display_.badText = Format("%u", display_.bad);
        display_.percentText = PercentText(display_.good, display_.total);
        display_.percentBar = PercentBar(display_.good, display_.total);
        // The limit is checked only after the whole gap is counted, so the total can pass the
        // limit before the reset.
        if (limitOn_ && display_.total >= limit_)
            ResetLocked();
    }
    Changed();
}

void CRangeStats::Sent() {
    std::lock_guard lock(mutex_);
    // No Changed call follows, so a new sent count shows only with the next change.
    ++display_.sent;
}

void CRangeStats::AckFailure() {
    {
        std::lock_guard lock(mutex_);
        display_.ackText = Format("%u", ++display_.ackFailures);
        // The counter is updated now, while the failure waits for the next Bad, Good or Reset.
        failure_ = PacketResult::Ack;
    }
    Changed();
}

void CRangeStats::CcaFailure() {
    {
        std::lock_guard lock(mutex_);
        display_.ccaText = Format("%u", ++display_.ccaFailures);
        failure_ = PacketResult::Cca;
    }
    Changed();
}

void CRangeStats::Purged() {
    {
        std::lock_guard lock(mutex_);
        display_.purgeText = Format("%u", ++display_.purges);
        failure_ = PacketResult::Purge;
    }
    Changed();
}

void CRangeStats::SetRssi(int dBm) {
    {
        std::lock_guard lock(mutex_);
        const int shown = ClampRssi(dBm);
        display_.rssiText = Format("%d", shown);
        display_.rssiBar = shown;
        // The signal strength belongs to the packet just judged.
        if (!records_.empty() && !records_.back().rssi)
            records_.back().rssi = shown;
    }
    Changed();
}

void CRangeStats::Reset() {
    {
        std::lock_guard lock(mutex_);
        ResetLocked();
    }
    Changed();
}

void CRangeStats::ResetLocked() {
    const std::string rssiText = display_.rssiText;
    const int rssiBar = display_.rssiBar;
    // The RSSI display is kept across a reset. The percentage text becomes "0.0", not the struct's
    // starting "100 %".
    display_ = SStatsDisplay{};
    display_.percentText = "0.0";
    display_.rssiText = rssiText;
    display_.rssiBar = rssiBar;
    failure_.reset();
    records_.clear();
    // A new reset count makes RecordsFrom readers start over, and the clock restart makes record
    // times count from this reset.
    ++resets_;
    clock_.Start();
}

void CRangeStats::AddRecord(std::uint32_t packet, PacketResult result) {
    records_.push_back({clock_.Elapsed(), packet, result, {}});
}

SStatsDisplay CRangeStats::Display() const {
    std::lock_guard lock(mutex_);
    return display_;
}

std::vector<SPacketRecord> CRangeStats::Records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<SPacketRecord> CRangeStats::RecordsFrom(std::size_t first,
                                                    std::uint64_t& resets) const {
    std::lock_guard lock(mutex_);
    // The reset count is reported even when no records are returned, so a reader still sees a
    // reset with nothing new.
    resets = resets_;
    if (first >= records_.size())
        return {};
    return {records_.begin() + static_cast<std::ptrdiff_t>(first), records_.end()};
}

std::size_t CRangeStats::RecordCount() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

void CRangeStats::Changed() {
    if (changed_)
        changed_();
}
