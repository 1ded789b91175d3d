// Node records, address texts and the list's cell texts.
#include "network/MeshNode.h"

#include <cstdlib>

#include "common/Text.h"

namespace {

// Swaps the two bytes, e.g. 0x1234 becomes 0x3412.
std::uint16_t Swap16(std::uint16_t v) {
    return static_cast<std::uint16_t>(v >> 8 | v << 8);
}

std::uint32_t Swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Reads count bytes from at, most significant first, e.g. 12 34 gives 0x1234. The caller must keep
// at+count within the span.
std::uint32_t ReadBe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < count; ++i)
        v = v << 8 | bytes[at + i];
    return v;
}

// Writes the low count bytes of v, most significant first, mirroring ReadBe.
void PutBe(std::vector<std::uint8_t>& out, std::uint32_t v, int count) {
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Every change to the network address or serial must be followed by this call. ParseNodeRecord and
// SetAddressFromText do so.
void MeshNode::RefreshWireOrder() {
    networkAddressWire = Swap16(networkAddress);
    serialHighWire = Swap32(serialHigh);
    serialLowWire = Swap32(serialLow);
}

std::string AddressTextOf(std::uint32_t serialHigh, std::uint32_t serialLow) {
    // Neither half is zero-padded. For example, high 1 and low 0xAB give "1AB", and a zero serial
    // gives "00".
    return Format("%X%X", serialHigh, serialLow);
}

std::optional<MeshNode> ParseNodeRecord(std::span<const std::uint8_t> record, bool legacy) {
    // The first 10 bytes hold, big-endian: network address (2), serial high (4) and serial low
    // (4).
    constexpr std::size_t kAddresses = 10;
    if (record.size() < kAddresses)
        return std::nullopt;
    MeshNode node;
    node.legacyRecord = legacy;
    node.networkAddress = static_cast<std::uint16_t>(ReadBe(record, 0, 2));
    node.serialHigh = ReadBe(record, 2, 4);
    node.serialLow = ReadBe(record, 6, 4);
    node.RefreshWireOrder();
    // A legacy record has one more byte before the identifier.
    std::size_t at = kAddresses + (legacy ? 1 : 0);
    // The identifier ends at its terminator or, in a damaged record, at the end.
    std::size_t end = at;
    while (end < record.size() && record[end] != 0)
        ++end;
    // When the identifier would start past the end, it stays empty.
    if (at < record.size())
        node.nodeIdentifier.assign(record.begin() + static_cast<std::ptrdiff_t>(at),
                                   record.begin() + static_cast<std::ptrdiff_t>(end));
    // tail is just past the terminator. In a record without one, tail lies past the end, and
    // byteAt reads zeros there.
    const std::size_t tail = end + 1;
    auto byteAt = [&](std::size_t i) -> std::uint8_t { return i < record.size() ? record[i] : 0; };
    if (legacy) {
        node.parentAddress = kNoParent;
        // A legacy record carries no parent; its type sits at tail+1, and the byte at tail is
        // skipped.
        std::uint8_t type = byteAt(tail + 1);
        node.deviceType = type;
        // A type byte of 0xFE leaves the address text empty. The clamp below then turns it, like
        // every type above kEndDevice, into kEndDevice.
        if (type != 0xFE)
            node.addressText = AddressTextOf(node.serialHigh, node.serialLow);
        node.deviceType = type > kEndDevice ? std::uint8_t{kEndDevice} : type;
        return node;
    }
    node.addressText = AddressTextOf(node.serialHigh, node.serialLow);
    // The normal tail is parent (2), type, status, profile (2) and manufacturer (2): 8 bytes.
    if (tail + 8 <= record.size()) {
        node.parentAddress = static_cast<std::uint16_t>(ReadBe(record, tail, 2));
        node.deviceType = record[tail + 2];
        node.status = record[tail + 3];
        node.profileId = static_cast<std::uint16_t>(ReadBe(record, tail + 4, 2));
        node.manufacturerId = static_cast<std::uint16_t>(ReadBe(record, tail + 6, 2));
    } else {
        // A record cut short keeps what it holds; the rest stays at the defaults.
        if (tail + 2 <= record.size())
            node.parentAddress = static_cast<std::uint16_t>(ReadBe(record, tail, 2));
        if (tail + 3 <= record.size())
            node.deviceType = record[tail + 2];
    }
    return node;
}

// Writes the normal layout that ParseNodeRecord reads with legacy false. The wire copies, flags
// and cell texts are not stored.
std::vector<std::uint8_t> BuildNodeRecord(const MeshNode& node) {
    std::vector<std::uint8_t> record;
    PutBe(record, node.networkAddress, 2);
    PutBe(record, node.serialHigh, 4);
    PutBe(record, node.serialLow, 4);
    record.insert(record.end(), node.nodeIdentifier.begin(), node.nodeIdentifier.end());
    record.push_back(0);
    PutBe(record, node.parentAddress, 2);
    record.push_back(node.deviceType);
    record.push_back(node.status);
    PutBe(record, node.profileId, 2);
    PutBe(record, node.manufacturerId, 2);
    return record;
}

std::string DeviceTypeText(std::uint8_t type) {
    switch (type) {
        case kCoordinator:
            return "Coordinator";
        case kRouter:
            return "Router";
        case kEndDevice:
            return "End Device";
        case kPanDevice:
            return "PAN";
        default:
            return "";
    }
}

std::string AddressCell(const MeshNode& node) {
    // "00" is the text of an all-zero serial; its cell is left blank.
    if (node.addressText == "00")
        return "";
    // Four spaces indent end devices in the address column.
    return (node.deviceType == kEndDevice ? "    " : "") + node.addressText;
}

std::string ShortAddressCell(const MeshNode& node) {
    if (node.deviceType != kRouter && node.deviceType != kEndDevice)
        return "";
    return Format("%X", node.networkAddress);
}

void SetAddressFromText(MeshNode& node, const std::string& text) {
    // For example, " 00012345678ABC " trims and strips to "12345678ABC". The last 8 figures give
    // serial low 0x45678ABC and the first 3 give serial high 0x123. Empty or all-zero text leaves
    // both serials 0, and strtoul stops at the first character that is not hex.
    std::string digits = Trim(text);
    const std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "" : digits.substr(first);
    node.addressText = digits;
    const std::size_t split = digits.size() > 8 ? digits.size() - 8 : 0;
    node.serialLow =
        static_cast<std::uint32_t>(std::strtoul(digits.substr(split).c_str(), nullptr, 16));
    node.serialHigh =
        split > 0
            ? static_cast<std::uint32_t>(std::strtoul(digits.substr(0, split).c_str(), nullptr, 16))
            : 0;
    node.RefreshWireOrder();
}
