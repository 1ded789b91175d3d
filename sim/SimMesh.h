// A ZigBee mesh behind the simulated modem in API mode: nodes with addresses, identifiers,
// parents, neighbour tables and parameter tables that answer node discovery, remote AT
// commands, Mgmt_Lqi requests and link tests after their own delays.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/ParamStore.h"
#include "sim/SimClock.h"
#include "sim/SimOtaBootloader.h"

enum class MeshDeviceType : std::uint8_t { Coordinator = 0, Router = 1, EndDevice = 2 };

struct SSimNeighbor {
    std::uint64_t serial = 0;
    std::uint16_t address = 0;
    MeshDeviceType type = MeshDeviceType::Router;
    std::uint8_t depth = 1;
    std::uint8_t lqi = 0xFF;
};

struct SSimMeshNode {
    std::uint64_t serial = 0;
    std::uint16_t address = 0;
    std::string identifier;
    MeshDeviceType type = MeshDeviceType::Router;
    std::uint16_t parent = 0xFFFE;  // network address of the parent (end devices)
    std::uint16_t profile = 0xC105;
    std::uint16_t manufacturer = 0x101E;
    // Explicit neighbour table; empty means the table follows the topology.
    std::vector<SSimNeighbor> neighbors;
    // A sleeping end device hears and answers only when it wakes, this long after a request.
    std::chrono::milliseconds sleep{0};
};

struct SSimMeshConfig {
    std::vector<SSimMeshNode> nodes;
    // The module reports discovery records in the older layout (signal strength after the
    // serial number, device type two bytes after the identifier).
    bool legacyRecords = false;
    std::uint64_t extendedPanId = 0x00000000000ABCDEull;
    // Time between two discovery answers, and from the last answer to the end of discovery.
    std::chrono::milliseconds answerSpacing{2};
    // Time a remote reply takes over the air.
    std::chrono::milliseconds airTime{2};
    // Entries per Mgmt_Lqi response.
    int lqiEntriesPerResponse = 3;
    // A request to a node that does not exist ends with status 4 after this long.
    std::chrono::milliseconds remoteFailureTime{50};
};

// The parameters of a mesh module: the default table with the network ones added.
ParamTable MeshParamTable();

// A mesh of count nodes: one coordinator, routers under it, end devices under the routers.
SSimMeshConfig GenerateMesh(int count);

// One remote AT command a node received, as it arrived.
struct SSimRemoteCommand {
    std::uint64_t serial = 0;
    std::string command;
    std::vector<std::uint8_t> value;
};

class CSimMesh {
  public:
    explicit CSimMesh(SSimMeshConfig config);

    // Called by the attached modem for each API frame: true when the frame is for the mesh
    // (node discovery, a remote AT command, an explicit addressing frame).
    bool HandleFrame(const std::vector<std::uint8_t>& frameData, SimTime now);
    // Frames the mesh has for the host by now, oldest first.
    std::vector<std::vector<std::uint8_t>> TakeDue(SimTime now);
    std::optional<SimTime> NextDue() const;
    // Called (without the mesh's lock held) when a frame was scheduled from outside a
    // HandleFrame call, so that the modem looks at NextDue again.
    void SetWakeHandler(std::function<void()> wake);

    // For tests and the tool.
    std::optional<SParamValue> Stored(std::uint64_t serial, const std::string& name) const;
    std::optional<SParamValue> Current(std::uint64_t serial, const std::string& name) const;
    bool SetCurrent(std::uint64_t serial, const std::string& name, const SParamValue& value);
    // The node drops its next count replies of any kind (a lost packet).
    void LoseNextReplies(std::uint64_t serial, int count);
    // The node no longer answers at all (out of range, switched off), or answers again.
    void SetSilent(std::uint64_t serial, bool silent);
    // An end device joins another parent.
    bool MoveNode(std::uint64_t serial, std::uint16_t newParent);
    // The node's commissioning button: a Node Identification Indicator reaches the host.
    bool Announce(std::uint64_t serial);
    std::vector<SSimRemoteCommand> RemoteCommands() const;

    // Over-the-air updates. The attached modem is the mesh node with this serial number; the
    // destination it relays bootloader traffic to (its DH and DL) is asked of it when needed.
    void SetLocalModule(std::uint64_t serial, std::function<std::uint64_t()> destination);
    void AddOtaFaults(std::uint64_t serial, SimOtaFault fault, int count, int afterPages = 0);
    void SetDeafToQuery(std::uint64_t serial, bool deaf);
    // The image the node runs after its last complete update (empty before one).
    std::vector<std::uint8_t> FirmwareImage(std::uint64_t serial) const;
    bool InBootloader(std::uint64_t serial) const;
    // The cluster of every bootloader frame an updater relayed, in order.
    std::vector<std::uint16_t> RelayedClusters() const;
    std::size_t NodeCount() const;
    int NetworkResets() const;

  private:
    struct SNode {
        SSimMeshNode info;
        CParamStore params;
        int lose = 0;
        bool silent = false;
        CSimOtaBootloader ota;
        // Set by "%U" with a target: the updater works for that node rather than its DH/DL.
        std::optional<std::uint64_t> updaterTarget;
    };
    struct SDue {
        SimTime due;
        std::uint64_t order;
        std::vector<std::uint8_t> frame;
    };

    SNode* Find(std::uint64_t serial, std::uint16_t address);
    const SNode* Find(std::uint64_t serial) const;
    // False when the node's reply is lost.
    bool Answers(SNode& node);
    void Schedule(SimTime due, std::vector<std::uint8_t> frame);
    std::vector<std::uint8_t> NodeRecord(const SNode& node) const;
    std::vector<SSimNeighbor> Neighbors(const SNode& node) const;
    SimTime ReplyTime(const SNode& node, SimTime now) const;
    void Discover(std::uint8_t frameId, const std::string& name, SimTime now);
    void RemoteCommand(const std::vector<std::uint8_t>& data, SimTime now);
    void Explicit(const std::vector<std::uint8_t>& data, SimTime now);
    // "%U" and "%P": false when the command is not one of them.
    bool UpdaterCommand(SNode& node, const std::string& name,
                        const std::vector<std::uint8_t>& value, SimTime now, std::uint8_t& status);
    // The updater hands a bootloader payload to its target and relays the answer as an
    // over-the-air update status frame.
    void Relay(SNode& updater, const std::vector<std::uint8_t>& payload, SimTime now);

    SSimMeshConfig config_;
    mutable std::mutex mutex_;
    std::vector<SNode> nodes_;
    std::vector<SDue> due_;
    std::uint64_t order_ = 0;
    std::vector<SSimRemoteCommand> commands_;
    int networkResets_ = 0;
    std::function<void()> wake_;
    std::uint64_t localSerial_ = 0;
    std::function<std::uint64_t()> localDestination_;
    std::vector<std::uint16_t> relayedClusters_;
};
