// One node of the network view's list, and the node record in which nodes arrive over the air
// and are rebuilt from network list files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Row backgrounds (0x00BBGGRR).
inline constexpr std::uint32_t kColourWhite = 0xFFFFFF;
inline constexpr std::uint32_t kColourDiscovering = 0xC04A4A;
inline constexpr std::uint32_t kColourAnnounced = 0xC0C0C0;
inline constexpr std::uint32_t kColourFailed = 0x00007F;

enum MeshDeviceKind : std::uint8_t {
    kCoordinator = 0,
    kRouter = 1,
    kEndDevice = 2,
    kPanDevice = 0xFF,
};

inline constexpr std::uint16_t kNoParent = 0xFFFE;

struct MeshNode {
    bool legacyRecord = false;
    std::string addressText;
    std::uint16_t networkAddress = 0;
    std::uint16_t networkAddressWire = 0;
    std::uint32_t serialHigh = 0;
    std::uint32_t serialLow = 0;
    std::uint32_t serialHighWire = 0;
    std::uint32_t serialLowWire = 0;
    std::string nodeIdentifier;
    std::uint16_t parentAddress = kNoParent;
    std::uint8_t deviceType = kRouter;
    std::uint8_t status = 0;
    std::uint16_t profileId = 0;
    std::uint16_t manufacturerId = 0;
    bool stale = false;
    int rowIndex = 0;
    std::uint32_t background = kColourWhite;

    // What the list shows beside the record.
    bool selected = false;
    bool placeholder = false;  // "New Node..." until the user types an identifier
    int progress = -1;         // per-row progress in percent, -1 when none
    std::string profile;       // the "Profile" cell
    std::string updater;       // the "Update Node" cell

    bool SameNode(const MeshNode& other) const {
        return serialHigh == other.serialHigh && serialLow == other.serialLow;
    }
    std::uint64_t Serial() const { return std::uint64_t{serialHigh} << 32 | serialLow; }
    // Refreshes the wire-order copies from the host-order values.
    void RefreshWireOrder();
};

// "%X%X" of serial high and serial low.
std::string AddressTextOf(std::uint32_t serialHigh, std::uint32_t serialLow);

// A node built from a record in the normal or legacy layout; nothing when the record is too
// short to hold the addresses.
std::optional<MeshNode> ParseNodeRecord(std::span<const std::uint8_t> record, bool legacy);
// The record of a node in the normal layout.
std::vector<std::uint8_t> BuildNodeRecord(const MeshNode& node);

// "Coordinator", "Router", "End Device", "PAN", or "" for other types.
std::string DeviceTypeText(std::uint8_t type);
// The list's cells: address (indented for end devices, blank for "00"), identifier, type,
// short address (routers and end devices only).
std::string AddressCell(const MeshNode& node);
std::string ShortAddressCell(const MeshNode& node);

// Cell edit of the address: leading zeros stripped, the last eight figures are serial low and
// the figures before them serial high.
void SetAddressFromText(MeshNode& node, const std::string& text);
