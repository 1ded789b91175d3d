// The simulated mesh: discovery answers, remote AT commands, Mgmt_Lqi responses and link-test
// echoes, each scheduled for the time its node would answer.
#include "sim/SimMesh.h"

#include <algorithm>

#include "common/Text.h"
#include "sim/ParamCodec.h"

namespace {

// Frame type bytes: the first byte of the host frames HandleFrame recognises, and of the frames
// the mesh schedules back for the host.
constexpr std::uint8_t kAtCommand = 0x08;
constexpr std::uint8_t kAtQueue = 0x09;
constexpr std::uint8_t kAtResponse = 0x88;
constexpr std::uint8_t kTransmitStatus = 0x8B;
constexpr std::uint8_t kExplicitRx = 0x91;
constexpr std::uint8_t kNodeIdentification = 0x95;
constexpr std::uint8_t kRemoteResponse = 0x97;
constexpr std::uint8_t kExplicit = 0x11;
constexpr std::uint8_t kRemoteAt = 0x17;
// Matched against the big-endian cluster field at offset 14 of an explicit addressing frame;
// kLqiResponse is written into the Mgmt_Lqi answer.
constexpr std::uint16_t kLqiRequest = 0x0031;
constexpr std::uint16_t kLqiResponse = 0x8031;
constexpr std::uint16_t kLinkTest = 0x0011;
constexpr std::uint16_t kLinkTestRequest = 0x0012;
// Explicit relays updater payloads on kUpdaterLocal only when the addressed node is the local
// module, and on kUpdaterRemote for every other node.
constexpr std::uint16_t kUpdaterLocal = 0x71FE;
constexpr std::uint16_t kUpdaterRemote = 0x71FF;
constexpr std::uint8_t kUpdateStatus = 0xA0;
// The access code that starts a node's remote updater.
constexpr std::uint8_t kAccessCode[] = {0x3B, 0x7E};
// A bit of the remote AT options byte: when set, an accepted value is applied at once instead of
// waiting for AC, WR or CN.
constexpr std::uint8_t kApplyChanges = 0x02;

// The status byte of a remote AT response; kFailed is also what a missing or silent node produces
// after remoteFailureTime.
enum RemoteStatus : std::uint8_t {
    kOk = 0,
    kError = 1,
    kBadCommand = 2,
    kBadParameter = 3,
    kFailed = 4
};

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void Put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Least significant byte first, used only for the Mgmt_Lqi neighbour entries: 0x1234 with bytes =
// 2 yields 0x34, 0x12.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint16_t Get16(const std::vector<std::uint8_t>& data, std::size_t at) {
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

// Reads eight bytes big-endian; nothing here bounds at + 8, so callers check the frame length
// first.
std::uint64_t Get64(const std::vector<std::uint8_t>& data, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i)
        v = v << 8 | data[at + i];
    return v;
}

SParamDef Num(const char* name, std::uint64_t min, std::uint64_t max, std::uint64_t def) {
    return {name, ParamKind::Number, min, max, SParamValue::Number(def), false};
}

// A link quality that both ends of a link agree on.
std::uint8_t LinkQuality(std::uint16_t a, std::uint16_t b) {
    // Symmetric in a and b because xor and sum are, and always in 60..249. Example: a = 0x1001, b
    // = 0 gives mix = 4097 * 37 + 4097 = 155686, and 155686 % 190 = 76, so 136.
    const unsigned mix = static_cast<unsigned>(a ^ b) * 37u + static_cast<unsigned>(a + b);
    return static_cast<std::uint8_t>(60 + mix % 190);
}

}  // namespace

ParamTable MeshParamTable() {
    ParamTable table = DefaultParamTable();
    table.push_back(Num("SC", 1, 0xFFFF, 0x3FFF));  // scan channels
    table.push_back(Num("EE", 0, 1, 0));            // encryption enable
    table.push_back({"KY", ParamKind::Bytes, 0, 16, SParamValue::Text(""), false});  // link key
    table.push_back(Num("NO", 0, 7, 0));            // discovery options
    table.push_back(Num("AO", 0, 3, 0));            // API output options
    table.push_back(Num("NT", 0x20, 0xFF, 0x3C));   // discovery time-out, 100 ms units
    table.push_back(Num("NJ", 0, 0xFF, 0xFF));      // join time
    table.push_back(Num("SP", 0x20, 0xAF0, 0x20));  // sleep period, 10 ms units
    return table;
}

// Example with count 10: routers = max(1, 9 / 4) = 2, so nodes 1 and 2 are routers at 0x1001 and
// 0x1002, and nodes 3 to 9 are END-001 to END-007 at 0x8003 to 0x8009 with parents alternating
// 0x1001, 0x1002.
SSimMeshConfig GenerateMesh(int count) {
    SSimMeshConfig config;
    if (count <= 0)
        return config;
    // At least one router, so the parent remainder below never divides by zero; count 1 yields the
    // coordinator alone.
    const int routers = std::max(1, (count - 1) / 4);
    SSimMeshNode coordinator;
    coordinator.serial = 0x0013A20040000000ull;
    coordinator.address = 0x0000;
    coordinator.identifier = "COORDINATOR";
    coordinator.type = MeshDeviceType::Coordinator;
    config.nodes.push_back(coordinator);
    for (int i = 1; i < count; ++i) {
        SSimMeshNode node;
        node.serial = 0x0013A20040000000ull + static_cast<std::uint64_t>(i) * 0x111;
        if (i <= routers) {
            node.address = static_cast<std::uint16_t>(0x1000 + i);
            node.identifier = Format("ROUTER-%02d", i);
            node.type = MeshDeviceType::Router;
        } else {
            node.address = static_cast<std::uint16_t>(0x8000 + i);
            node.identifier = Format("END-%03d", i - routers);
            node.type = MeshDeviceType::EndDevice;
            node.parent = static_cast<std::uint16_t>(0x1000 + 1 + (i - routers - 1) % routers);
        }
        config.nodes.push_back(node);
    }
    return config;
}

// Each node gets its own parameter store; MY, SH and SL report the configured address and the two
// halves of the serial, and NI is set both stored and current so a query and a stored read agree
// from the start.
CSimMesh::CSimMesh(SSimMeshConfig config) : config_(std::move(config)) {
    for (const SSimMeshNode& info : config_.nodes) {
        SNode node{info, CParamStore(MeshParamTable()), 0, false, {}, {}};
        node.params.SetCurrent("MY", SParamValue::Number(info.address));
        node.params.SetCurrent("SH", SParamValue::Number(info.serial >> 32));
        node.params.SetCurrent("SL", SParamValue::Number(info.serial & 0xFFFFFFFFu));
        node.params.SetStored("NI", SParamValue::Text(info.identifier));
        node.params.SetCurrent("NI", SParamValue::Text(info.identifier));
        nodes_.push_back(std::move(node));
    }
}

void CSimMesh::SetWakeHandler(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

// Empty frames are refused before the lock is taken; everything after runs under mutex_, which the
// private helpers assume is held.
bool CSimMesh::HandleFrame(const std::vector<std::uint8_t>& data, SimTime now) {
    if (data.empty())
        return false;
    std::lock_guard lock(mutex_);
    const std::uint8_t id = data[0];
    // Four bytes hold the frame type, frame id and the two command letters; shorter AT frames, and
    // AT commands other than ND and NR, return false and are left to the modem.
    if ((id == kAtCommand || id == kAtQueue) && data.size() >= 4) {
        const std::string name =
            ToUpper(std::string{static_cast<char>(data[2]), static_cast<char>(data[3])});
        if (name == "ND") {
            Discover(data[1], std::string(data.begin() + 4, data.end()), now);
            return true;
        }
        if (name == "NR") {
            // A network reset: with value 1 every node leaves and rejoins, with none or 0 only
            // the module itself.
            ++networkResets_;
            Schedule(now + config_.airTime, {kAtResponse, data[1], data[2], data[3], kOk});
            return true;
        }
    }
    if (id == kRemoteAt) {
        // Fifteen bytes cover type, id, both addresses, options and command letters; a shorter
        // frame is still claimed but ignored.
        if (data.size() >= 15)
            RemoteCommand(data, now);
        return true;
    }
    if (id == kExplicit) {
        // Explicit frames need the 20-byte header before the payload; shorter ones are likewise
        // claimed and dropped.
        if (data.size() >= 20)
            Explicit(data, now);
        return true;
    }
    return false;
}

std::vector<std::vector<std::uint8_t>> CSimMesh::TakeDue(SimTime now) {
    std::lock_guard lock(mutex_);
    std::vector<SDue> ready;
    // Moves every frame due by now behind the ones still waiting, keeping the waiting ones in
    // place.
    auto split = std::stable_partition(due_.begin(), due_.end(),
                                       [now](const SDue& d) { return d.due > now; });
    ready.assign(std::make_move_iterator(split), std::make_move_iterator(due_.end()));
    due_.erase(split, due_.end());
    // Frames due at the same time leave in the order they were scheduled, by their order_ sequence
    // number.
    std::sort(ready.begin(), ready.end(), [](const SDue& a, const SDue& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    std::vector<std::vector<std::uint8_t>> frames;
    for (SDue& d : ready)
        frames.push_back(std::move(d.frame));
    return frames;
}

std::optional<SimTime> CSimMesh::NextDue() const {
    std::lock_guard lock(mutex_);
    std::optional<SimTime> next;
    for (const SDue& d : due_)
        if (!next || d.due < *next)
            next = d.due;
    return next;
}

void CSimMesh::Schedule(SimTime due, std::vector<std::uint8_t> frame) {
    due_.push_back({due, order_++, std::move(frame)});
}

// Lookup by serial comes first; the 16-bit address decides only for a zero or all-ones serial, so
// callers that mean a serial alone pass 0xFFFE.
CSimMesh::SNode* CSimMesh::Find(std::uint64_t serial, std::uint16_t address) {
    for (SNode& node : nodes_)
        if (node.info.serial == serial)
            return &node;
    // A broadcast or unknown 64-bit address: the 16-bit address decides.
    if (serial == 0xFFFFFFFFFFFFFFFFull || serial == 0)
        for (SNode& node : nodes_)
            if (node.info.address == address)
                return &node;
    return nullptr;
}

const CSimMesh::SNode* CSimMesh::Find(std::uint64_t serial) const {
    for (const SNode& node : nodes_)
        if (node.info.serial == serial)
            return &node;
    return nullptr;
}

// Each call while lose is positive uses up one lost reply: with lose 2 the next two calls return
// false and the third true. A silent node never answers and keeps its lose count.
bool CSimMesh::Answers(SNode& node) {
    if (node.silent)
        return false;
    if (node.lose > 0) {
        --node.lose;
        return false;
    }
    return true;
}

SimTime CSimMesh::ReplyTime(const SNode& node, SimTime now) const {
    return now + config_.airTime + node.info.sleep;
}

// The identifier comes from the current NI, so a node renamed through a remote NI that was applied
// reports its new name.
std::vector<std::uint8_t> CSimMesh::NodeRecord(const SNode& node) const {
    std::vector<std::uint8_t> record;
    const SSimMeshNode& info = node.info;
    Put16(record, info.address);
    Put64(record, info.serial);
    if (config_.legacyRecords)
        record.push_back(LinkQuality(info.address, 0));  // signal strength
    const std::optional<SParamValue> ni = node.params.Current("NI");
    const std::string identifier = ni ? ni->bytes : info.identifier;
    record.insert(record.end(), identifier.begin(), identifier.end());
    record.push_back(0);
    if (config_.legacyRecords) {
        record.push_back(0xFF);
        record.push_back(static_cast<std::uint8_t>(info.type));
        return record;
    }
    Put16(record, info.type == MeshDeviceType::EndDevice ? info.parent : 0xFFFE);
    record.push_back(static_cast<std::uint8_t>(info.type));
    record.push_back(0);  // status
    Put16(record, info.profile);
    Put16(record, info.manufacturer);
    return record;
}

// The n-th node that answers is due at now + n * answerSpacing + its sleep: with 2 ms spacing the
// third answer comes at now + 6 ms. Filtered-out or lost nodes take no slot.
void CSimMesh::Discover(std::uint8_t frameId, const std::string& name, SimTime now) {
    SimTime last = now;
    SimDuration spacing = config_.answerSpacing;
    int answered = 0;
    for (SNode& node : nodes_) {
        const std::optional<SParamValue> ni = node.params.Current("NI");
        if (!name.empty() && (!ni || ni->bytes != name))
            continue;
        if (!Answers(node))
            continue;
        ++answered;
        const SimTime due = now + spacing * answered + node.info.sleep;
        std::vector<std::uint8_t> frame{kAtResponse, frameId, 'N', 'D', kOk};
        std::vector<std::uint8_t> record = NodeRecord(node);
        frame.insert(frame.end(), record.begin(), record.end());
        Schedule(due, std::move(frame));
        // last tracks the latest answer, so the closing response follows even a sleeping node's
        // late answer; with no answers it comes one spacing after now.
        last = std::max(last, due);
    }
    // The end of the discovery window: a response without a record.
    Schedule(last + spacing, {kAtResponse, frameId, 'N', 'D', kOk});
}

// Offsets: id at 1, serial at 2, address at 10, options at 12, letters at 13 and 14, the value
// from 15 on; HandleFrame has checked the length.
void CSimMesh::RemoteCommand(const std::vector<std::uint8_t>& data, SimTime now) {
    const std::uint8_t frameId = data[1];
    const std::uint64_t serial = Get64(data, 2);
    const std::uint16_t address = Get16(data, 10);
    const std::uint8_t options = data[12];
    const std::string name =
        ToUpper(std::string{static_cast<char>(data[13]), static_cast<char>(data[14])});
    const std::vector<std::uint8_t> value(data.begin() + 15, data.end());

    SNode* node = Find(serial, address);
    // Frame id 0 asks for no response. The reply names the node found, so a request by 16-bit
    // address alone is answered with the node's real serial.
    auto respond = [&](SimTime due, std::uint8_t status, const std::vector<std::uint8_t>& answer) {
        if (frameId == 0)
            return;
        std::vector<std::uint8_t> frame{kRemoteResponse, frameId};
        Put64(frame, node ? node->info.serial : serial);
        Put16(frame, node ? node->info.address : address);
        frame.push_back(data[13]);
        frame.push_back(data[14]);
        frame.push_back(status);
        frame.insert(frame.end(), answer.begin(), answer.end());
        Schedule(due, std::move(frame));
    };
    if (!node || node->silent) {
        // An unknown or silent node records no command; the failure comes after remoteFailureTime
        // plus, for a known node, its sleep.
        respond(now + config_.remoteFailureTime + (node ? node->info.sleep : SimDuration{}),
                kFailed, {});
        return;
    }
    // A node in its bootloader runs no application to answer commands.
    if (node->ota.Active())
        return;
    // Recorded before any reply loss, so a command whose answer is lost still appears in
    // RemoteCommands and still takes effect.
    commands_.push_back({node->info.serial, name, value});

    std::uint8_t status = kOk;
    if (UpdaterCommand(*node, name, value, now, status)) {
        if (Answers(*node))
            respond(ReplyTime(*node, now), status, {});
        return;
    }
    std::vector<std::uint8_t> answer;
    CParamStore& params = node->params;
    // These commands take no value, and any value given is ignored. WR applies the pending values
    // and then stores them, AC and CN only apply, NR only counts.
    if (name == "AC" || name == "WR" || name == "NR" || name == "CN") {
        if (name == "WR") {
            params.Apply();
            params.Store();
        } else if (name == "NR") {
            ++networkResets_;
        } else {
            params.Apply();
        }
    } else if (const SParamDef* def = params.Find(name); !def) {
        status = kBadCommand;
    } else if (value.empty()) {
        if (std::optional<SParamValue> current = params.Queried(name))
            answer = EncodeApiValue(*def, *current);
        else
            status = kError;
    } else {
        SParamValue decoded;
        // A value stays pending until AC, WR or CN unless the options carry kApplyChanges; a
        // read-only, undecodable or refused value leaves the store as it was.
        if (def->readOnly || !DecodeApiValue(*def, value, decoded) ||
            params.SetPending(name, decoded) != SetStatus::Ok)
            status = kBadParameter;
        else if (options & kApplyChanges)
            params.Apply();
    }
    // Answers is asked only now, so a lost reply does not undo the change above.
    if (Answers(*node))
        respond(ReplyTime(*node, now), status, answer);
}

// A configured table is returned as it stands. Otherwise an end device lists only its parent,
// while a router or coordinator lists its own end-device children and the first six other non-end
// nodes in nodes_ order.
std::vector<SSimNeighbor> CSimMesh::Neighbors(const SNode& node) const {
    if (!node.info.neighbors.empty())
        return node.info.neighbors;
    std::vector<SSimNeighbor> out;
    auto add = [&](const SNode& other) {
        const std::uint8_t depth = other.info.type == MeshDeviceType::Coordinator ? 0
                                   : other.info.type == MeshDeviceType::Router    ? 1
                                                                                  : 2;
        out.push_back({other.info.serial, other.info.address, other.info.type, depth,
                       LinkQuality(node.info.address, other.info.address)});
    };
    const bool isEnd = node.info.type == MeshDeviceType::EndDevice;
    int routers = 0;
    for (const SNode& other : nodes_) {
        if (&other == &node)
            continue;
        const bool otherEnd = other.info.type == MeshDeviceType::EndDevice;
        if (isEnd) {
            if (!otherEnd && other.info.address == node.info.parent)
                add(other);
        } else if (otherEnd) {
            if (other.info.parent == node.info.address)
                add(other);
        } else if (routers++ < 6) {
            add(other);
        }
    }
    return out;
}

void CSimMesh::Explicit(const std::vector<std::uint8_t>& data, SimTime now) {
    const std::uint8_t frameId = data[1];
    // Offsets: serial at 2, address at 10, cluster at 14, profile at 16, payload from 20 on.
    const std::uint64_t serial = Get64(data, 2);
    const std::uint16_t address = Get16(data, 10);
    const std::uint16_t cluster = Get16(data, 14);
    const std::uint16_t profile = Get16(data, 16);
    const std::vector<std::uint8_t> payload(data.begin() + 20, data.end());
    SNode* node = Find(serial, address);
    const bool reachable = node && !node->silent;
    // The transmit status depends only on reachability: OK after airTime, or 0x21 after airTime
    // plus remoteFailureTime; a reply later lost through Answers still reports delivery.
    if (frameId != 0) {
        std::vector<std::uint8_t> status{kTransmitStatus, frameId};
        Put16(status, node ? node->info.address : 0xFFFE);
        status.push_back(0);                        // retries
        status.push_back(reachable ? 0x00 : 0x21);  // delivered, or no network acknowledgement
        status.push_back(0);
        Schedule(now + config_.airTime + (reachable ? SimDuration{} : config_.remoteFailureTime),
                 std::move(status));
    }
    // Answers is consumed here for every frame to a reachable node, including frames that get no
    // answer further down.
    if (!reachable || !Answers(*node))
        return;
    // Bootloader traffic: the local module takes it on its own cluster, other updaters on
    // theirs; a frame on the other one is not for the updater.
    if (cluster == kUpdaterLocal || cluster == kUpdaterRemote) {
        // A localSerial_ of 0 means no local module was set, so every node then counts as remote.
        const bool local = localSerial_ != 0 && node->info.serial == localSerial_;
        // A frame on the wrong one of the two clusters is claimed but neither logged nor relayed.
        if (cluster == (local ? kUpdaterLocal : kUpdaterRemote)) {
            relayedClusters_.push_back(cluster);
            Relay(*node, payload, now);
        }
        return;
    }

    std::vector<std::uint8_t> frame{kExplicitRx};
    Put64(frame, node->info.serial);
    Put16(frame, node->info.address);
    if (cluster == kLqiRequest && profile == 0 && payload.size() >= 2) {
        const std::vector<SSimNeighbor> table = Neighbors(*node);
        // payload[0] is echoed and payload[1] is the first index. With 8 entries, start 6 and 3
        // per response, count is min(3, 8 - 6) = 2; a start past the end gives 0 entries, and at
        // least one per response is asked for even when lqiEntriesPerResponse is below 1.
        const std::size_t start = std::min<std::size_t>(payload[1], table.size());
        const std::size_t count = std::min<std::size_t>(
            static_cast<std::size_t>(std::max(1, config_.lqiEntriesPerResponse)),
            table.size() - start);
        frame.insert(frame.end(), {0x00, 0x00});
        Put16(frame, kLqiResponse);
        Put16(frame, 0x0000);
        frame.push_back(0x01);  // acknowledged
        frame.insert(frame.end(),
                     {payload[0], kOk, static_cast<std::uint8_t>(table.size()),
                      static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(count)});
        for (std::size_t i = start; i < start + count; ++i) {
            const SSimNeighbor& n = table[i];
            PutLe(frame, config_.extendedPanId, 8);
            PutLe(frame, n.serial, 8);
            PutLe(frame, n.address, 2);
            const unsigned relation = n.type == MeshDeviceType::EndDevice ? 1 : 2;
            const unsigned rxOn = n.type == MeshDeviceType::EndDevice ? 0 : 1;
            // Type in the low bits, receiver-on at bit 2, relation from bit 4: an end device gives
            // 2 | 0 | 1 << 4 = 0x12, a router 1 | 4 | 2 << 4 = 0x25.
            frame.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(n.type) | rxOn << 2 |
                                                      relation << 4));
            frame.push_back(0x02);  // permit joining unknown
            frame.push_back(n.depth);
            frame.push_back(n.lqi);
        }
    } else if (cluster == kLinkTest || cluster == kLinkTestRequest) {
        // The bytes at 13 and 12 go back in swapped order, and the payload is echoed unchanged.
        frame.insert(frame.end(), {data[13], data[12]});
        Put16(frame, kLinkTest);  // echoes come back on the answer cluster
        Put16(frame, profile);
        frame.push_back(0x01);
        frame.insert(frame.end(), payload.begin(), payload.end());
    } else {
        return;
    }
    Schedule(ReplyTime(*node, now), std::move(frame));
}

std::optional<SParamValue> CSimMesh::Stored(std::uint64_t serial, const std::string& name) const {
    std::lock_guard lock(mutex_);
    const SNode* node = Find(serial);
    return node ? node->params.Stored(name) : std::nullopt;
}

std::optional<SParamValue> CSimMesh::Current(std::uint64_t serial, const std::string& name) const {
    std::lock_guard lock(mutex_);
    const SNode* node = Find(serial);
    return node ? node->params.Current(name) : std::nullopt;
}

bool CSimMesh::SetCurrent(std::uint64_t serial, const std::string& name, const SParamValue& value) {
    std::lock_guard lock(mutex_);
    SNode* node = Find(serial, 0xFFFE);
    return node && node->params.SetCurrent(name, value);
}

void CSimMesh::LoseNextReplies(std::uint64_t serial, int count) {
    std::lock_guard lock(mutex_);
    if (SNode* node = Find(serial, 0xFFFE))
        node->lose = count;
}

void CSimMesh::SetSilent(std::uint64_t serial, bool silent) {
    std::lock_guard lock(mutex_);
    if (SNode* node = Find(serial, 0xFFFE))
        node->silent = silent;
}

bool CSimMesh::MoveNode(std::uint64_t serial, std::uint16_t newParent) {
    std::lock_guard lock(mutex_);
    SNode* node = Find(serial, 0xFFFE);
    if (!node || node->info.type != MeshDeviceType::EndDevice)
        return false;
    node->info.parent = newParent;
    return true;
}

bool CSimMesh::Announce(std::uint64_t serial) {
    // The wake handler is copied under the lock and called after it is released, so it may call
    // NextDue, which takes the same non-recursive mutex.
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        SNode* node = Find(serial, 0xFFFE);
        if (!node)
            return false;
        std::vector<std::uint8_t> frame{kNodeIdentification};
        Put64(frame, node->info.serial);
        Put16(frame, node->info.address);
        frame.push_back(0x02);  // a broadcast
        const std::vector<std::uint8_t> record = NodeRecord(*node);
        frame.insert(frame.end(), record.begin(), record.end());
        // No request time is passed in, so the clock's present time is used.
        Schedule(SimClock::now() + config_.airTime, std::move(frame));
        wake = wake_;
    }
    if (wake)
        wake();
    return true;
}

std::vector<SSimRemoteCommand> CSimMesh::RemoteCommands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::size_t CSimMesh::NodeCount() const {
    std::lock_guard lock(mutex_);
    return nodes_.size();
}

int CSimMesh::NetworkResets() const {
    std::lock_guard lock(mutex_);
    return networkResets_;
}

bool CSimMesh::UpdaterCommand(SNode& node, const std::string& name,
                              const std::vector<std::uint8_t>& value, SimTime now,
                              std::uint8_t& status) {
    // Only the exact two-byte access code activates the bootloader; from then on RemoteCommand
    // drops every command for this node while it stays active.
    if (name == "%P") {
        // The reply leaves before the application stops for the bootloader.
        status = value.size() == 2 && value[0] == kAccessCode[0] && value[1] == kAccessCode[1]
                     ? kOk
                     : kBadParameter;
        if (status == kOk)
            node.ota.Activate();
        return true;
    }
    if (name != "%U")
        return false;
    // The target is 1 to 8 bytes, big-endian: 0x12 0x34 gives 0x1234; a target of 0 clears it, and
    // Relay falls back to its other destinations.
    if (value.empty() || value.size() > 8) {
        status = kBadParameter;
        return true;
    }
    std::uint64_t target = 0;
    for (std::uint8_t b : value)
        target = target << 8 | b;
    status = kOk;
    if (target == 0) {
        node.updaterTarget.reset();
        return true;
    }
    // With a target the updater takes over that node's transfer and asks its bootloader
    // where it stands.
    node.updaterTarget = target;
    // The query goes out at once, so %U with a target can produce an update status frame besides
    // the remote AT response.
    Relay(node, {CSimOtaBootloader::kPacket, CSimOtaBootloader::kQuery}, now);
    return true;
}

// The target comes from %U first, then, for the local module, from the destination callback,
// otherwise from the updater's current DH and DL. Example: DH 0x0013A200 and DL 0x40000111 give
// 0x0013A20040000111.
void CSimMesh::Relay(SNode& updater, const std::vector<std::uint8_t>& payload, SimTime now) {
    std::uint64_t target = 0;
    if (updater.updaterTarget) {
        target = *updater.updaterTarget;
    } else if (updater.info.serial == localSerial_ && localDestination_) {
        target = localDestination_();
    } else {
        const std::optional<SParamValue> high = updater.params.Current("DH");
        const std::optional<SParamValue> low = updater.params.Current("DL");
        target = (high ? high->number : 0) << 32 | (low ? low->number & 0xFFFFFFFFu : 0);
    }
    SNode* node = Find(target, 0xFFFE);
    // Payloads for an unknown or silent node, or for the updater itself, vanish without a status
    // frame.
    if (!node || node == &updater || node->silent)
        return;
    const int before = node->ota.CompletedUpdates();
    const std::optional<SSimOtaStatus> answer = node->ota.Receive(payload);
    // A change in the completed count means this payload finished an image; VR then reports that
    // image's version, when it has one.
    if (node->ota.CompletedUpdates() != before)
        if (const std::optional<std::uint16_t> version = node->ota.ImageVersion())
            node->params.SetCurrent("VR", SParamValue::Number(*version));
    // The target's bootloader state has already changed even when its answer is lost or it gives
    // none.
    if (!answer || !Answers(*node))
        return;
    std::vector<std::uint8_t> frame{kUpdateStatus};
    Put64(frame, updater.info.serial);
    Put16(frame, updater.info.address);
    frame.push_back(0x01);  // acknowledged
    frame.push_back(answer->type);
    frame.push_back(answer->block);
    Put64(frame, node->info.serial);
    // Due one air time later than a direct reply from the target would be.
    Schedule(ReplyTime(*node, now) + config_.airTime, std::move(frame));
}

void CSimMesh::SetLocalModule(std::uint64_t serial, std::function<std::uint64_t()> destination) {
    std::lock_guard lock(mutex_);
    localSerial_ = serial;
    // The callback is called from Relay with mutex_ held, so it must not call back into the mesh.
    localDestination_ = std::move(destination);
}

void CSimMesh::AddOtaFaults(std::uint64_t serial, SimOtaFault fault, int count, int afterPages) {
    std::lock_guard lock(mutex_);
    if (SNode* node = Find(serial, 0xFFFE))
        node->ota.AddFaults(fault, count, afterPages);
}

void CSimMesh::SetDeafToQuery(std::uint64_t serial, bool deaf) {
    std::lock_guard lock(mutex_);
    if (SNode* node = Find(serial, 0xFFFE))
        node->ota.SetDeafToQuery(deaf);
}

std::vector<std::uint8_t> CSimMesh::FirmwareImage(std::uint64_t serial) const {
    std::lock_guard lock(mutex_);
    const SNode* node = Find(serial);
    return node ? node->ota.Image() : std::vector<std::uint8_t>{};
}

bool CSimMesh::InBootloader(std::uint64_t serial) const {
    std::lock_guard lock(mutex_);
    const SNode* node = Find(serial);
    return node && node->ota.Active();
}

std::vector<std::uint16_t> CSimMesh::RelayedClusters() const {
    std::lock_guard lock(mutex_);
    return relayedClusters_;
}
