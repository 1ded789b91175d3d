// The range test's packet counters: good, bad, total, sent and the transmit failures, the
// percentage and RSSI shown from them, and one record per judged packet for the chart and
// the results file. Counted on the worker thread, read by the window; thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "serial/PerformanceTimer.h"

// What became of one packet.
enum class PacketResult { Good, Bad, Ack, Cca, Purge };

struct SPacketRecord {
    std::uint64_t ms = 0;  // since the last reset
    std::uint32_t packet = 0;
    PacketResult result = PacketResult::Good;
    std::optional<int> rssi;  // dBm as shown
};

// What the panel shows, computed from the counters.
struct SStatsDisplay {
    std::uint32_t good = 0, bad = 0, total = 0, sent = 0;
    std::uint32_t ackFailures = 0, ccaFailures = 0, purges = 0;
    std::string goodText = "0", badText = "0", percentText = "100 %";
    int percentBar = 0;
    std::string ackText = "0", ccaText = "0", purgeText = "0";
    std::string rssiText;  // empty until the first SetRssi
    int rssiBar = kRssiMin;

    static constexpr int kRssiMin = -104;
    static constexpr int kRssiMax = -40;
};

// "%3.1f" of good / total x 100, and the bar: the percentage truncated.
std::string PercentText(std::uint32_t good, std::uint32_t total);
int PercentBar(std::uint32_t good, std::uint32_t total);
// 0 and values below -104 become -104, values -39 and above become -40.
int ClampRssi(int dBm);
// The results file text: a heading and one line per packet.
std::string ResultsCsv(const std::vector<SPacketRecord>& records);
const char* ResultName(PacketResult result);

class CRangeStats {
  public:
    CRangeStats();

    void Good(std::optional<std::uint32_t> packet = {});
    void Bad(std::optional<std::uint32_t> packet = {});
    // Rx mode: a jump of gap numbers to packet: one good and gap - 1 bad, counted at once.
    void Gap(std::uint32_t packet, std::uint32_t gap);
    void Sent();
    // The next judged packet failed with transmit status 1, 2 or 3.
    void AckFailure();
    void CcaFailure();
    void Purged();
    void SetRssi(int dBm);
    void Reset();

    // The optional limit: when on, Good/Bad reset the counters once total reaches it.
    void SetLimit(bool on, std::uint32_t packets);

    SStatsDisplay Display() const;
    std::vector<SPacketRecord> Records() const;
    std::size_t RecordCount() const;
    // The records from index first on, and how many resets there have been (a reader that
    // saw another count starts over from 0).
    std::vector<SPacketRecord> RecordsFrom(std::size_t first, std::uint64_t& resets) const;

    // Called after every change, on the thread that made it, outside the lock.
    void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    bool Count(bool good, std::optional<std::uint32_t> packet);
    void ResetLocked();
    void AddRecord(std::uint32_t packet, PacketResult result);
    void Changed();

    mutable std::mutex mutex_;
    SStatsDisplay display_;
    bool limitOn_ = false;
    std::uint32_t limit_ = 0;
    std::optional<PacketResult> failure_;
    std::vector<SPacketRecord> records_;
    std::uint64_t resets_ = 0;
    PerformanceTimer clock_;
    std::function<void()> changed_;
};
