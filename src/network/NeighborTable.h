// A node's ZigBee neighbour table as Mgmt_Lqi responses bring it, sorted by link quality, and
// the text of the neighbour log.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct _NeighborTableEntry {
    std::uint64_t extendedPanId = 0;
    std::uint64_t extendedAddress = 0;
    std::uint16_t networkAddress = 0;
    std::uint8_t deviceType = 3;  // low two bits: 0 Coordinator, 1 Router, 2 End Device, 3 unknown
    std::uint8_t permitJoining = 0;
    std::uint8_t depth = 0;
    std::uint8_t lqi = 0;
};

inline constexpr std::size_t kNeighborEntrySize = 22;

class CNeighborTable {
  public:
    void Clear();
    // One response payload after its transaction number: status, total entries, start index,
    // entry count, entries. The first response fixes the total; entries that the payload
    // does not hold whole are ignored.
    void AddResponse(std::span<const std::uint8_t> payload);
    bool Complete() const { return total_ >= 0 && static_cast<int>(entries_.size()) >= total_; }
    int Total() const { return total_; }
    const std::vector<_NeighborTableEntry>& Entries() const { return entries_; }

  private:
    std::vector<_NeighborTableEntry> entries_;
    int total_ = -1;
};

// One block per entry: extended and network address, LQI, device type, an empty line.
std::string NeighborLogText(const std::vector<_NeighborTableEntry>& entries);
