// Node records, the node list's merging and placement, neighbour tables and the frame pool.
#include <gtest/gtest.h>

#include "network/FramePool.h"
#include "network/NeighborTable.h"
#include "network/NodeList.h"

namespace {

// The address text is left unset here. Tests pass the node through BuildNodeRecord and Merge,
// which parse the record.
MeshNode Make(std::uint32_t low, std::uint16_t address, std::uint8_t type, std::uint16_t parent,
              const std::string& name) {
    MeshNode node;
    node.serialHigh = 0x13A200;
    node.serialLow = low;
    node.networkAddress = address;
    node.deviceType = type;
    node.parentAddress = parent;
    node.nodeIdentifier = name;
    return node;
}

// Tests merge records, not nodes, so every node goes through the record layout first.
std::vector<std::uint8_t> Record(const MeshNode& node) {
    return BuildNodeRecord(node);
}

std::vector<std::string> Names(const CNodeList& list) {
    std::vector<std::string> out;
    for (int row = 0; row < list.Count(); ++row)
        out.push_back(list.At(row).nodeIdentifier);
    return out;
}

class CCountingListener : public CNodeListListener {
  public:
    // Each callback only counts, so a test can check how many rows were inserted, removed or
    // changed.
    void RowInserted(int) override { ++inserted; }
    void RowRemoved(int) override { ++removed; }
    void RowChanged(int) override { ++changed; }
    int inserted = 0, removed = 0, changed = 0;
};

TEST(MeshNode, RecordsInBothLayouts) {
    const std::vector<std::uint8_t> normal{0x12, 0x34, 0x00, 0x12, 0xB4, 0x00, 0x0A,
                                           0x1B, 0x2C, 0x3D, 'N',  '1',  0,    0x56,
                                           0x78, 0x02, 0x07, 0xC1, 0x05, 0x10, 0x1E};
    std::optional<MeshNode> node = ParseNodeRecord(normal, false);
    ASSERT_TRUE(node);
    // The expectations pin the parse: the address text has no zero padding, and each wire field is
    // the byte-swapped form (0x1234 on the host, 0x3412 on the wire).
    EXPECT_EQ(node->addressText, "12B400A1B2C3D");  // no zero padding
    EXPECT_EQ(node->networkAddress, 0x1234);
    EXPECT_EQ(node->networkAddressWire, 0x3412);
    EXPECT_EQ(node->serialLowWire, 0x3D2C1B0Au);
    EXPECT_EQ(node->nodeIdentifier, "N1");
    EXPECT_EQ(node->parentAddress, 0x5678);
    EXPECT_EQ(node->deviceType, kEndDevice);
    EXPECT_EQ(node->status, 7);
    EXPECT_EQ(node->profileId, 0xC105);
    EXPECT_EQ(node->manufacturerId, 0x101E);
    // Rebuilding the parsed node must give back the same bytes.
    EXPECT_EQ(BuildNodeRecord(*node), normal);

    struct SLegacyCase {
        const char* name;
        std::uint8_t typeByte;
        std::uint8_t type;
        const char* address;
    };
    // Legacy type bytes: 1 gives a router, 7 gives an end device, and 0xFE gives an end device
    // with empty address text.
    for (const SLegacyCase& c : {SLegacyCase{"router", 1, kRouter, "12B400A1B2C3D"},
                                 SLegacyCase{"above two", 7, kEndDevice, "12B400A1B2C3D"},
                                 SLegacyCase{"no address", 0xFE, kEndDevice, ""}}) {
        const std::vector<std::uint8_t> legacy{0x12, 0x34, 0x00, 0x12, 0xB4, 0x00, 0x0A,      0x1B,
                                               0x2C, 0x3D, 0x28, 'N',  0,    0xFF, c.typeByte};
        std::optional<MeshNode> old = ParseNodeRecord(legacy, true);
        ASSERT_TRUE(old) << c.name;
        EXPECT_EQ(old->nodeIdentifier, "N") << c.name;
        EXPECT_EQ(old->deviceType, c.type) << c.name;
        EXPECT_EQ(old->addressText, c.address) << c.name;
        EXPECT_EQ(old->parentAddress, kNoParent) << c.name;
        // Legacy records carry no parent or status, so these read as kNoParent and 0.
        EXPECT_EQ(old->status, 0) << c.name;
    }
    // Nine bytes are too short to give a node.
    EXPECT_FALSE(ParseNodeRecord(std::vector<std::uint8_t>(9, 0), false));
    // A record cut inside its identifier still gives the node.
    std::optional<MeshNode> cut = ParseNodeRecord(std::span(normal).first(11), false);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->nodeIdentifier, "N");
}

TEST(NodeList, RediscoveredNodesKeepTheirRowStaleOnesAreRedrawn) {
    CNodeList list;
    CCountingListener listener;
    list.SetListener(&listener);
    const MeshNode router = Make(1, 0x1001, kRouter, kNoParent, "R");
    // Merge returns the row the node ends up in, here row 0 of an empty list.
    EXPECT_EQ(list.Merge(Record(router), false, {}), 0);
    MeshNode renamed = router;
    renamed.nodeIdentifier = "R2";
    // Listed during this discovery already: nothing changes.
    EXPECT_EQ(list.Merge(Record(renamed), false, {}), 0);
    EXPECT_EQ(list.At(0).nodeIdentifier, "R");
    EXPECT_EQ(listener.changed, 0);
    // Listed before the discovery: re-parsed, white again.
    list.MarkAllStale(kColourDiscovering);
    EXPECT_EQ(list.At(0).background, kColourDiscovering);
    EXPECT_EQ(list.Merge(Record(renamed), false, {}), 0);
    EXPECT_EQ(list.At(0).nodeIdentifier, "R2");
    EXPECT_EQ(list.At(0).background, kColourWhite);
    EXPECT_FALSE(list.At(0).stale);
    // Forced without re-parse: the colour only.
    EXPECT_EQ(list.Merge(Record(router), false, {true, kColourAnnounced, false}), 0);
    EXPECT_EQ(list.At(0).nodeIdentifier, "R2");
    EXPECT_EQ(list.At(0).background, kColourAnnounced);
    // All four merges inserted a single row.
    EXPECT_EQ(listener.inserted, 1);
}

TEST(NodeList, PlacementOfEndDevicesAndRouters) {
    CNodeList list;
    list.Merge(Record(Make(1, 0x0000, kCoordinator, kNoParent, "C")), false, {});
    list.Merge(Record(Make(2, 0x8001, kEndDevice, 0x1001, "E1")), false, {});
    list.Merge(Record(Make(3, 0x8002, kEndDevice, 0x1001, "E2")), false, {});
    list.Merge(Record(Make(4, 0x8003, kEndDevice, 0x0000, "E3")), false, {});
    // E1 follows C. E2, whose parent is not listed, goes before E1. E3 goes right under C, its
    // parent at 0x0000.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C", "E3", "E2", "E1"}));
    list.Merge(Record(Make(5, 0x1001, kRouter, kNoParent, "R")), false, {});
    // R at 0x1001 goes above E2 and E1, the end devices whose parent it is.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C", "E3", "R", "E2", "E1"}));
    // E3 moves to R: right under it. With re-parse off the listed node keeps its name.
    MeshNode moved = Make(4, 0x8003, kEndDevice, 0x1001, "E3 new");
    // E3 leaves row 1, so R rises to row 1 and E3 lands under it at row 2, which Merge returns.
    EXPECT_EQ(list.Merge(Record(moved), false, {true, kColourAnnounced, false}), 2);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C", "R", "E3", "E2", "E1"}));
    EXPECT_EQ(list.At(2).parentAddress, 0x1001);
    EXPECT_EQ(list.At(2).background, kColourAnnounced);
    // A move to a parent that is not listed: to the end.
    moved.parentAddress = 0x1777;
    // An unlisted parent sends the node to the last row, 4. The default options re-parse, so the
    // name becomes "E3 new".
    EXPECT_EQ(list.Merge(Record(moved), false, {}), 4);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C", "R", "E2", "E1", "E3 new"}));
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.EndDeviceCount(), 3);
}

TEST(NodeList, HandEnteredNodes) {
    CNodeList list;
    list.Merge(Record(Make(1, 0x0000, kCoordinator, kNoParent, "C")), false, {});
    // AddNode appends a placeholder row. Its address text is "00" but its address cell is empty,
    // and its network address is 0xFFFF.
    const int row = list.AddNode();
    EXPECT_EQ(row, 1);
    const MeshNode& typed = list.At(row);
    EXPECT_EQ(typed.addressText, "00");
    EXPECT_EQ(AddressCell(typed), "");
    EXPECT_EQ(typed.networkAddress, 0xFFFF);
    EXPECT_EQ(typed.parentAddress, 0);
    EXPECT_TRUE(typed.placeholder);

    // Leading zeros are dropped from the address. 000013A20040B1C2D3 gives high 0x13A200 and low
    // 0x40B1C2D3, and the wire form of the low half is swapped.
    SetAddressFromText(list.At(row), "000013A20040B1C2D3");
    EXPECT_EQ(typed.addressText, "13A20040B1C2D3");
    EXPECT_EQ(typed.serialHigh, 0x13A200u);
    EXPECT_EQ(typed.serialLow, 0x40B1C2D3u);
    EXPECT_EQ(typed.serialLowWire, 0xD3C2B140u);

    // A selected node whose address was cleared takes the next unknown node, keeping its name.
    SetAddressFromText(list.At(row), "");
    list.At(row).nodeIdentifier = "Pump house";
    list.SelectOnly(row);
    // A merge of the unknown R9 fills the selected row with its address cleared, not a new row.
    // The row keeps the identifier typed by hand.
    EXPECT_EQ(list.Merge(Record(Make(9, 0x2002, kRouter, kNoParent, "R9")), false, {}), row);
    EXPECT_EQ(list.At(row).serialLow, 9u);
    EXPECT_EQ(list.At(row).nodeIdentifier, "Pump house");
    EXPECT_EQ(list.Count(), 2);
}

TEST(NodeList, Selection) {
    CNodeList list;
    list.Merge(Record(Make(1, 0x0000, kCoordinator, kNoParent, "C")), false, {});
    list.Merge(Record(Make(2, 0x1001, kRouter, kNoParent, "R")), false, {});
    list.Merge(Record(Make(3, 0x8001, kEndDevice, 0x1001, "E")), false, {});
    list.SelectAll();
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{0, 1, 2}));
    // SelectType replaces the selection and does not add to it.
    list.SelectType(kRouter);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1}));
    list.SelectType(kEndDevice);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2}));
    // FirstSelected is E's row after SelectType(kEndDevice), so E is the row removed.
    list.Remove(list.FirstSelected());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"C", "R"}));
}

// The payload has a 4-byte header: 0, the total, the start index, and the count. Count entries of
// kNeighborEntrySize follow, each with network address start+i at byte 16 and the LQI at byte 21.
std::vector<std::uint8_t> LqiPayload(int total, int start, std::vector<std::uint8_t> lqis) {
    std::vector<std::uint8_t> payload{0, static_cast<std::uint8_t>(total),
                                      static_cast<std::uint8_t>(start),
                                      static_cast<std::uint8_t>(lqis.size())};
    for (std::size_t i = 0; i < lqis.size(); ++i) {
        std::vector<std::uint8_t> entry(kNeighborEntrySize, 0);
        entry[16] = static_cast<std::uint8_t>(start + static_cast<int>(i));  // network address
        entry[18] = 1;
        entry[21] = lqis[i];
        payload.insert(payload.end(), entry.begin(), entry.end());
    }
    return payload;
}

TEST(NeighborTable, SortedByQualityEqualOnesInArrivalOrder) {
    CNeighborTable table;
    EXPECT_FALSE(table.Complete());
    table.AddResponse(LqiPayload(5, 0, {0x40, 0x80}));
    EXPECT_EQ(table.Total(), 5);
    EXPECT_FALSE(table.Complete());
    // Entries 0 and 1 have 40 and 80. Entries 2 to 4 have 80, FF and 40. The first total of 5 is
    // kept, so five entries complete the table. Sorting gives 3, then 1 and 2 in arrival order,
    // then 0 and 4.
    table.AddResponse(LqiPayload(9, 2, {0x80, 0xFF, 0x40}));  // a later total does not count
    ASSERT_TRUE(table.Complete());
    std::vector<int> order;
    for (const _NeighborTableEntry& e : table.Entries())
        order.push_back(e.networkAddress);
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 0, 4}));
    // A response that claims more entries than it holds gives only the whole ones.
    CNeighborTable cut;
    std::vector<std::uint8_t> payload = LqiPayload(3, 0, {1, 2});
    // The header claims three entries but holds two, and one byte is cut, so only the first whole
    // entry is kept.
    payload[3] = 3;
    payload.resize(payload.size() - 1);
    cut.AddResponse(payload);
    EXPECT_EQ(cut.Entries().size(), 1u);
    // The log starts with the entry at network address 3, whose LQI of FF is the highest.
    EXPECT_EQ(NeighborLogText(table.Entries())
                  .rfind("Extended Address: 00\r\nNwkAddress: 3\r\nLQI: FF\r\n"
                         "Device type: neighbor is router\r\n\r\nExtended",
                         0),
              0u);
}

TEST(FramePool, TenBuffersFirstInFirstOut) {
    CFramePool pool;
    // The pool holds ten buffers: puts 0 to 9 succeed and the eleventh is refused.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(pool.Put(std::vector<std::uint8_t>{0xA0, static_cast<std::uint8_t>(i)}), i < 10)
            << i;
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(pool.Take(frame));
    // First in, first out: the frame taken first is the one put first.
    EXPECT_EQ(frame, (std::vector<std::uint8_t>{0xA0, 0}));
    // Taking a frame freed one buffer. This large frame is queued last, so it is the last one
    // taken below.
    EXPECT_TRUE(pool.Put(std::vector<std::uint8_t>(3000, 0xA0)));  // a free buffer again
    int taken = 1;
    while (pool.Take(frame))
        ++taken;
    // One frame taken before, nine left from the first puts, and the large one make eleven.
    EXPECT_EQ(taken, 11);
    // The last frame taken, the large one, comes out with size kFrameSize.
    EXPECT_EQ(frame.size(), CFramePool::kFrameSize);
}

}  // namespace
