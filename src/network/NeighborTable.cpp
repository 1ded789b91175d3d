// Neighbour-table responses in link-quality order and the neighbour log text.
#include "network/NeighborTable.h"

#include "common/Text.h"

namespace {

// Reads count bytes from at, least significant first, e.g. 34 12 gives 0x1234.
std::uint64_t ReadLe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint64_t v = 0;
    for (std::size_t i = count; i > 0; --i)
        v = v << 8 | bytes[at + i - 1];
    return v;
}

}  // namespace

void CNeighborTable::Clear() {
    entries_.clear();
    // A total of -1 means no response yet, so Complete stays false until the next AddResponse.
    total_ = -1;
}

void CNeighborTable::AddResponse(std::span<const std::uint8_t> payload) {
    if (payload.size() < 4)
        return;
    // Only the first response sets the total; the totals in later responses are not read.
    if (total_ < 0)
        total_ = payload[1];
    const std::size_t count = payload[3];
    for (std::size_t i = 0; i < count; ++i) {
        // Each 22-byte entry, from offset 4, holds the extended PAN id (8), the extended address
        // (8), the network address (2), then the type, permit-joining, depth and LQI bytes.
        const std::size_t at = 4 + i * kNeighborEntrySize;
        // Stops at the first entry not held whole, or once the total is reached, so entries beyond
        // the total are dropped.
        if (at + kNeighborEntrySize > payload.size() || static_cast<int>(entries_.size()) >= total_)
            break;
        _NeighborTableEntry entry;
        entry.extendedPanId = ReadLe(payload, at, 8);
        entry.extendedAddress = ReadLe(payload, at + 8, 8);
        entry.networkAddress = static_cast<std::uint16_t>(ReadLe(payload, at + 16, 2));
        entry.deviceType = payload[at + 18];
        entry.permitJoining = payload[at + 19];
        entry.depth = payload[at + 20];
        entry.lqi = payload[at + 21];
        // Before the first entry of lower quality: equal qualities keep their arrival order.
        auto it = entries_.begin();
        while (it != entries_.end() && it->lqi >= entry.lqi)
            ++it;
        entries_.insert(it, entry);
    }
}

std::string NeighborLogText(const std::vector<_NeighborTableEntry>& entries) {
    std::string text;
    for (const _NeighborTableEntry& e : entries) {
        // The address prints as two unpadded %X halves, the same way as AddressTextOf.
        text += Format("Extended Address: %X%X\r\n", static_cast<unsigned>(e.extendedAddress >> 32),
                       static_cast<unsigned>(e.extendedAddress & 0xFFFFFFFFu));
        text += Format("NwkAddress: %X\r\n", e.networkAddress);
        text += Format("LQI: %X\r\n", e.lqi);
        // Only the low two bits are read, so any raw byte maps to one of the four texts.
        switch (e.deviceType & 3) {
            case 0:
                text += "Device type: neighbor is Coordinator\r\n";
                break;
            case 1:
                text += "Device type: neighbor is router\r\n";
                break;
            case 2:
                text += "Device type: neighbor is enddevice\r\n";
                break;
            default:
                text += "Device type: unknown\r\n";
                break;
        }
        text += "\r\n";
    }
    return text;
}
