// The network view end to end: discovery, remote read and write, neighbour tables and node
// announcements against the simulated mesh on a pseudo-terminal.
#include <gtest/gtest.h>

#include "MeshBench.h"
#include "common/Text.h"
#include "sim/DescriptorParams.h"
#include "support/ShareFolder.h"

namespace {

using namespace std::chrono_literals;

// These are the serials of the five simulated nodes, which differ only in the last byte.
constexpr std::uint64_t kBase = 0x0013A20040A00001ull;
constexpr std::uint64_t kMast = 0x0013A20040A00002ull;
constexpr std::uint64_t kPumpA = 0x0013A20040A00003ull;
constexpr std::uint64_t kPumpB = 0x0013A20040A00004ull;
constexpr std::uint64_t kGate = 0x0013A20040A00005ull;

// A router that answers after two of its end devices, and one end device that answers last.
SSimMeshConfig SmallMesh() {
    // The order of this list is the order in which the nodes answer. PUMP A and PUMP B answer
    // before MAST (0x1001), their parent, and GATE answers after it.
    SSimMeshConfig config;
    config.nodes = {MeshNodeOf(kBase, 0x0000, "BASE", MeshDeviceType::Coordinator),
                    MeshNodeOf(kPumpA, 0x8001, "PUMP A", MeshDeviceType::EndDevice, 0x1001),
                    MeshNodeOf(kPumpB, 0x8002, "PUMP B", MeshDeviceType::EndDevice, 0x1001),
                    MeshNodeOf(kMast, 0x1001, "MAST", MeshDeviceType::Router),
                    MeshNodeOf(kGate, 0x8003, "GATE", MeshDeviceType::EndDevice, 0x1001)};
    return config;
}

// Identifiers are collected in row order so that whole lists can be compared.
std::vector<std::string> Identifiers(const CNodeList& nodes) {
    std::vector<std::string> out;
    for (int row = 0; row < nodes.Count(); ++row)
        out.push_back(nodes.At(row).nodeIdentifier);
    return out;
}

TEST(NetworkView, DiscoveryPlacesEndDevicesUnderTheirParentsAndFollowsAMove) {
    CMeshBench bench(SmallMesh());
    ASSERT_TRUE(bench.Discover(5));
    // Trace of the placement: BASE arrives first. PUMP A is added as [BASE, PUMP A]. PUMP B, whose
    // parent is not yet listed, goes before the first end device: [BASE, PUMP B, PUMP A]. MAST
    // goes above its end devices: [BASE, MAST, PUMP B, PUMP A]. GATE goes right under MAST.
    const CNodeList& nodes = bench.view->Nodes();
    // The router came after its first two end devices and went above them; the last end
    // device went right under its parent.
    EXPECT_EQ(Identifiers(nodes),
              (std::vector<std::string>{"BASE", "MAST", "GATE", "PUMP B", "PUMP A"}));
    // The status counts all rows and the end devices among them.
    EXPECT_EQ(bench.view->Status(), "#Nodes 5  #End Nodes 3");
    const MeshNode& gate = nodes.At(2);
    EXPECT_EQ(gate.addressText, "13A20040A00005");
    // The address cell pads the 14-character address with four leading spaces.
    EXPECT_EQ(AddressCell(gate), "    13A20040A00005");
    EXPECT_EQ(ShortAddressCell(gate), "8003");
    EXPECT_EQ(gate.parentAddress, 0x1001);
    EXPECT_EQ(gate.profileId, 0xC105);
    // The coordinator, at network address 0, shows an empty short address cell.
    EXPECT_EQ(ShortAddressCell(nodes.At(0)), "");
    for (int row = 0; row < nodes.Count(); ++row)
        EXPECT_EQ(nodes.At(row).background, kColourWhite) << row;

    // PUMP A joins the coordinator: the next discovery moves it right under it.
    ASSERT_TRUE(bench.mesh->MoveNode(kPumpA, 0x0000));
    ASSERT_TRUE(bench.Discover(5));
    // The count is already 5 from the first discovery, so Discover(5) can return before the moved
    // record is merged. This extra wait covers that.
    bench.signal.WaitUntil(*bench.view, [&] { return nodes.At(1).nodeIdentifier == "PUMP A"; });
    EXPECT_EQ(Identifiers(nodes),
              (std::vector<std::string>{"BASE", "PUMP A", "MAST", "GATE", "PUMP B"}));
    EXPECT_EQ(nodes.At(1).parentAddress, 0x0000);
    // The move reuses the node's row and adds none.
    EXPECT_EQ(nodes.Count(), 5);
}

TEST(NetworkView, SilentNodesStayColouredAsNotAnswered) {
    CMeshBench bench(SmallMesh());
    ASSERT_TRUE(bench.Discover(5));
    // PUMP B stays listed but no longer answers. Its row keeps the colour given to all rows when
    // the discovery started.
    bench.mesh->SetSilent(kPumpB, true);
    // The count stays 5 because the stale row is kept, so a wait for 4 is met.
    ASSERT_TRUE(bench.Discover(4));
    const CNodeList& nodes = bench.view->Nodes();
    for (int row = 0; row < nodes.Count(); ++row)
        EXPECT_EQ(nodes.At(row).background,
                  nodes.At(row).Serial() == kPumpB ? kColourDiscovering : kColourWhite)
            << nodes.At(row).nodeIdentifier;
}

TEST(NetworkView, LegacyRecordsFromAnOlderModule) {
    SSimMeshConfig mesh = SmallMesh();
    mesh.legacyRecords = true;
    SSimConfig modem = CMeshBench::MeshModemConfig();
    modem.firmwareVersion = 0x1084;  // below 8xxx: the older record layout
    CMeshBench bench(mesh, modem);
    bench.view->SetModuleNames({{"24", "VA24"}});
    ASSERT_TRUE(bench.Discover(5));
    // Trace with legacy records, where no node has a parent: PUMP A is listed after BASE. PUMP B
    // and later GATE each go before the first end device listed. MAST, a router, goes to the end,
    // so the list is BASE, GATE, PUMP B, PUMP A, MAST.
    const CNodeList& nodes = bench.view->Nodes();
    for (int row = 0; row < nodes.Count(); ++row) {
        // Legacy records carry no parent, so each node gets kNoParent.
        EXPECT_TRUE(nodes.At(row).legacyRecord);
        EXPECT_EQ(nodes.At(row).parentAddress, kNoParent);
    }
    // Without parents, each end device goes before the first one listed.
    EXPECT_EQ(Identifiers(nodes),
              (std::vector<std::string>{"BASE", "GATE", "PUMP B", "PUMP A", "MAST"}));
    EXPECT_EQ(nodes.At(1).deviceType, kEndDevice);
    EXPECT_EQ(nodes.At(4).deviceType, kRouter);
}

TEST(NetworkView, ModuleWithoutDiscoverySaysSo) {
    SSimConfig modem = CMeshBench::MeshModemConfig();
    // A hardware version of 0 makes the view refuse discovery and show an error message.
    modem.hardwareVersion = 0;
    CMeshBench bench(SmallMesh(), modem);
    bench.view->Discover();
    ASSERT_EQ(bench.host.Messages().size(), 1u);
    EXPECT_EQ(bench.host.Messages()[0].text, "Module does not support network discover");
    EXPECT_EQ(bench.host.Messages()[0].caption, "Error");
    // Only the two frames for reading NO and HV are sent. No discovery frame follows them.
    EXPECT_EQ(bench.modem->Record().EventCount(SimEventKind::ApiFrame), 2u);  // NO, HV
}

TEST(NetworkView, RemoteReadFillsTheCommandsOfOneNode) {
    CMeshBench bench(SmallMesh());
    ASSERT_TRUE(bench.Discover(5));
    // MAST's current ID is changed after discovery, so the value read must come from the node.
    ASSERT_TRUE(bench.mesh->SetCurrent(kMast, "ID", SParamValue::Number(0x2B3C)));
    bench.SelectOnly({kMast});
    std::vector<_ModemCommand> commands{{"ID", "", 0, 0, false},
                                        {"NI", "", 1, 1, false},
                                        {"SC", "", 0, 2, false},
                                        {"ZZ", "", 0, 3, false}};
    // ReadNodes returns 0 on success and writes each value into the commands passed in.
    EXPECT_EQ(bench.view->ReadNodes(commands, true), 0);
    EXPECT_EQ(commands[0].value, "2B3C");
    EXPECT_EQ(commands[1].value, "MAST");
    EXPECT_EQ(commands[2].value, "3FFF");
    // A command the node lacks does not stop the read of the others.
    EXPECT_EQ(commands[3].value, "ERROR");  // the node does not know the command
    EXPECT_EQ(bench.view->Status(), "Read Complete");
    // The node's progress returns to -1 once its read is done.
    EXPECT_EQ(bench.view->Nodes().At(bench.RowOf(kMast)).progress, -1);
}

TEST(NetworkView, RemoteReadOfANodeThatStopsAnswering) {
    CMeshBench bench(SmallMesh());
    ASSERT_TRUE(bench.Discover(5));
    // The short timeout of 400 ms bounds the wait for the reply that is lost.
    bench.view->SetResponseTimeout(400);
    bench.SelectOnly({kPumpA, kGate});
    bench.mesh->LoseNextReplies(kPumpA, 1);
    std::vector<_ModemCommand> commands{{"ID", "", 0, 0, false}, {"NI", "", 1, 1, false}};

    // Without stopping, the other node is read; the one that did not answer is coloured.
    EXPECT_EQ(bench.view->ReadNodes(commands, false), 0);
    EXPECT_EQ(bench.view->Nodes().At(bench.RowOf(kPumpA)).background, kColourFailed);
    EXPECT_EQ(bench.view->Nodes().At(bench.RowOf(kGate)).background, kColourWhite);
    EXPECT_EQ(commands[1].value, "GATE");

    bench.mesh->LoseNextReplies(kPumpA, 1);
    // With the stop argument true, the same lost reply ends the read with 1 and a timed-out
    // status.
    EXPECT_EQ(bench.view->ReadNodes(commands, true), 1);
    EXPECT_EQ(bench.view->Status(), "Read timed out");
}

TEST(NetworkView, WriteWithANetworkChangeReachesEveryNodeAndResetsTheNetwork) {
    CMeshBench bench(SmallMesh());
    ASSERT_TRUE(bench.Discover(5));
    // The timeout of 1000 ms bounds each wait on the silent GATE.
    bench.view->SetResponseTimeout(1000);
    bench.SelectOnly({kMast, kPumpB});
    // The new identifier is sent as NI to PUMP B. MAST, which is also selected, gets its own
    // unchanged name.
    bench.view->EditIdentifier(bench.RowOf(kPumpB), "PUMP B2");
    bench.mesh->SetSilent(kGate, true);
    // The local module's PAN id is 3332: a new one is a change of the whole network.
    const std::vector<_ModemCommand> commands{{"CH", "E", 0, 0, false}, {"ID", "2222", 0, 1, true}};
    bench.view->WriteNodes(commands);
    EXPECT_EQ(bench.view->Status(), "Programming Complete");

    for (std::uint64_t serial : {kMast, kPumpB}) {
        EXPECT_EQ(bench.mesh->Stored(serial, "CH"), SParamValue::Number(0x0E))
            << std::hex << serial;
        EXPECT_EQ(bench.mesh->Stored(serial, "ID"), SParamValue::Number(0x2222));
    }
    EXPECT_EQ(bench.mesh->Stored(kPumpB, "NI"), SParamValue::Text("PUMP B2"));
    EXPECT_EQ(bench.mesh->Stored(kMast, "NI"), SParamValue::Text("MAST"));
    for (std::uint64_t serial : {kBase, kPumpA}) {
        EXPECT_EQ(bench.mesh->Stored(serial, "ID"), SParamValue::Number(0x2222));
        EXPECT_EQ(bench.mesh->Stored(serial, "CH"), SParamValue::Number(0x0C));  // not selected
    }
    // The node out of reach keeps its values and is coloured; the network is reset once.
    EXPECT_EQ(bench.mesh->Stored(kGate, "ID"), SParamValue::Number(0x3332));
    const CNodeList& nodes = bench.view->Nodes();
    EXPECT_EQ(nodes.At(bench.RowOf(kGate)).background, kColourFailed);
    EXPECT_EQ(nodes.At(bench.RowOf(kMast)).background, kColourWhite);
    // One network reset follows the write, no matter how many nodes took the new ID.
    EXPECT_EQ(bench.mesh->NetworkResets(), 1);

    std::vector<std::string> sentToRouter;
    for (const SSimRemoteCommand& c : bench.mesh->RemoteCommands())
        if (c.serial == kMast)
            sentToRouter.push_back(c.command);
    // For the router, the commands go in this order: NI, the commands in order, then WR. No AC
    // follows, unlike the write below without a network change.
    EXPECT_EQ(sentToRouter, (std::vector<std::string>{"NI", "CH", "ID", "WR"}));
}

TEST(NetworkView, WriteWithoutANetworkChangeLeavesUnselectedNodesAlone) {
    CMeshBench bench(SmallMesh());
    ASSERT_TRUE(bench.Discover(5));
    bench.SelectOnly({kPumpA});
    // The ID given equals the current PAN id, so it is not sent and no network reset follows.
    const std::vector<_ModemCommand> commands{{"PL", "2", 0, 0, false}, {"ID", "3332", 0, 1, true}};
    bench.view->WriteNodes(commands);
    std::vector<std::string> sent;
    for (const SSimRemoteCommand& c : bench.mesh->RemoteCommands()) {
        EXPECT_EQ(c.serial, kPumpA);
        sent.push_back(c.command);
    }
    // Only PUMP A is addressed: NI, PL, WR and then AC. ID is absent because it is unchanged.
    EXPECT_EQ(sent, (std::vector<std::string>{"NI", "PL", "WR", "AC"}));
    EXPECT_EQ(bench.mesh->Stored(kPumpA, "PL"), SParamValue::Number(2));
    EXPECT_EQ(bench.mesh->NetworkResets(), 0);
}

TEST(NetworkView, SettingsValuesGoToEveryNodeOnTheNextWrite) {
    CMeshBench bench(SmallMesh());
    ASSERT_TRUE(bench.Discover(5));
    SNetworkSettings settings = bench.view->Settings();
    // The scan channels are changed only through the settings dialog.
    settings.scanChannels = "1FFE";
    bench.view->ApplySettings(settings);
    bench.view->Nodes().ClearSelection();
    // With nothing selected and no commands, the settings value still reaches all five nodes and
    // resets the network.
    bench.view->WriteNodes({});
    for (std::uint64_t serial : {kBase, kMast, kPumpA, kPumpB, kGate})
        EXPECT_EQ(bench.mesh->Stored(serial, "SC"), SParamValue::Number(0x1FFE));
    EXPECT_EQ(bench.mesh->NetworkResets(), 1);
}

TEST(NetworkView, NeighbourTableOverSeveralResponsesAndItsLog) {
    SSimMeshConfig mesh = SmallMesh();
    // Two entries per response means five neighbours take three responses for MAST.
    mesh.lqiEntriesPerResponse = 2;
    mesh.nodes[3].neighbors = {{0xA1, 0x11, MeshDeviceType::Router, 1, 0x40},
                               {0xA2, 0x12, MeshDeviceType::EndDevice, 2, 0x90},
                               {0xA3, 0x13, MeshDeviceType::Router, 1, 0x40},
                               {0xA4, 0x14, MeshDeviceType::Coordinator, 0, 0xC8},
                               {0xA5, 0x15, MeshDeviceType::EndDevice, 2, 0x90}};
    CMeshBench bench(mesh);
    ASSERT_TRUE(bench.Discover(5));
    const std::filesystem::path log = bench.home / kNeighborLogName;

    ASSERT_TRUE(bench.view->RetrieveNeighbors(bench.RowOf(kMast)));
    const std::vector<_NeighborTableEntry>& table = bench.view->FetchedNeighbors().at(kMast);
    std::vector<std::uint16_t> order;
    for (const _NeighborTableEntry& e : table)
        order.push_back(e.networkAddress);
    // Entries are sorted by LQI, highest first, and equal ones keep arrival order. C8 gives 0x14
    // first. The two 0x90 entries give 0x12 and then 0x15. The two 0x40 entries give 0x11 and then
    // 0x13.
    EXPECT_EQ(order, (std::vector<std::uint16_t>{0x14, 0x12, 0x15, 0x11, 0x13}));
    EXPECT_EQ(table[0].extendedPanId, 0xABCDEu);
    EXPECT_EQ(table[0].extendedAddress, 0xA4u);
    EXPECT_EQ(table[1].deviceType & 3, 2);
    EXPECT_FALSE(std::filesystem::exists(log));  // only a user who made the file gets it
    // After a retrieval the radio is still in API mode, and the modem's current AO is back at 0.
    EXPECT_EQ(bench.radio.ApiMode(), true);
    EXPECT_EQ(bench.modem->Value(ParamLayer::Current, "AO"), SParamValue::Number(0));

    // A file of any content enables the log. The 2000 x characters must be replaced, not appended
    // to.
    bench.home.WriteFile(kNeighborLogName, std::string(2000, 'x'));
    ASSERT_TRUE(bench.view->RetrieveNeighbors(bench.RowOf(kMast)));
    const std::string text = bench.home.ReadFile(kNeighborLogName);
    // The log opens with the entry of best quality, the coordinator with LQI C8.
    EXPECT_EQ(text.rfind("Extended Address: 0A4\r\nNwkAddress: 14\r\nLQI: C8\r\n"
                         "Device type: neighbor is Coordinator\r\n\r\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("xx"), std::string::npos);
    // The file holds exactly the text NeighborLogText makes from the sorted table.
    EXPECT_EQ(text.size(), NeighborLogText(table).size());
}

TEST(NetworkView, NeighbourTableOfANodeOutOfReach) {
    CMeshBench bench(SmallMesh());
    ASSERT_TRUE(bench.Discover(5));
    // The timeout of 300 ms bounds the wait on the silent node.
    bench.view->SetResponseTimeout(300);
    bench.mesh->SetSilent(kPumpA, true);
    EXPECT_FALSE(bench.view->RetrieveNeighbors(bench.RowOf(kPumpA)));
    ASSERT_EQ(bench.host.Messages().size(), 1u);
    EXPECT_EQ(bench.host.Messages()[0].text,
              "Lost communication with module while getting neighbor information.");
    EXPECT_EQ(bench.view->Nodes().At(bench.RowOf(kPumpA)).background, kColourFailed);
    // AO is back at 0 even though the retrieval failed.
    EXPECT_EQ(bench.modem->Value(ParamLayer::Current, "AO"), SParamValue::Number(0));
}

TEST(NetworkView, NodeIdentificationSelectsAListedNodeAndAddsANewOne) {
    // The newcomer stays silent during discovery, so only the first five nodes get listed.
    constexpr std::uint64_t kNewcomer = 0x0013A20040A00009ull;
    SSimMeshConfig mesh = SmallMesh();
    mesh.nodes.push_back(MeshNodeOf(kNewcomer, 0x1002, "NEW MAST", MeshDeviceType::Router));
    CMeshBench bench(mesh);
    bench.mesh->SetSilent(kNewcomer, true);
    ASSERT_TRUE(bench.Discover(5));
    const CNodeList& nodes = bench.view->Nodes();

    bench.mesh->Announce(kPumpB);
    // An announcement from a listed node colours its row and leaves it as the only selected row.
    ASSERT_TRUE(bench.signal.WaitUntil(
        *bench.view, [&] { return nodes.At(bench.RowOf(kPumpB)).background == kColourAnnounced; }));
    EXPECT_EQ(nodes.SelectedRows(), std::vector<int>{bench.RowOf(kPumpB)});

    bench.mesh->Announce(kNewcomer);
    // An announcement from an unlisted node appends it as row 5, coloured, and leaves the
    // selection as it was.
    ASSERT_TRUE(bench.signal.WaitUntil(*bench.view, [&] { return nodes.Count() == 6; }));
    EXPECT_EQ(bench.RowOf(kNewcomer), 5);
    EXPECT_EQ(nodes.At(5).background, kColourAnnounced);
    EXPECT_EQ(nodes.SelectedRows(), std::vector<int>{bench.RowOf(kPumpB)});
}

TEST(NetworkView, CountdownOnlyForLongTimeouts) {
    CMeshBench bench(SmallMesh());
    bench.view->SetResponseTimeout(6000);
    ASSERT_TRUE(bench.Discover(5));
    // At a timeout of 6000 ms there is no countdown, and a tick reports none.
    EXPECT_EQ(bench.view->Countdown(), -1);
    EXPECT_FALSE(bench.view->CountdownTick());

    bench.view->SetResponseTimeout(7000);
    ASSERT_TRUE(bench.Discover(5));
    EXPECT_EQ(bench.view->Countdown(), 0);
    std::vector<std::string> texts;
    // Each tick that returns true leaves a status with the remaining seconds. The status pushed
    // after the loop ends is the plain one.
    while (bench.view->CountdownTick())
        texts.push_back(bench.view->Status());
    texts.push_back(bench.view->Status());
    // Seven statuses result: "Timeout 6" down to "Timeout 1" at index 5, then the count line
    // alone.
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[0], "#Nodes 5  #End Nodes 3    Timeout 6");
    EXPECT_EQ(texts[5], "#Nodes 5  #End Nodes 3    Timeout 1");
    EXPECT_EQ(texts[6], "#Nodes 5  #End Nodes 3");
}

TEST(NetworkView, ClosingThePortRestoresTheApiSetting) {
    CMeshBench bench(SmallMesh());
    // While the port is open, the title shows the pty path in brackets.
    EXPECT_EQ(bench.view->Title(), "Network [" + bench.server->SlavePath() + "]");
    bench.view->ClosePort();
    // Closing the port turns API mode off on the radio and closes it.
    EXPECT_FALSE(bench.radio.ApiMode());
    EXPECT_FALSE(bench.radio.IsOpen());
    EXPECT_EQ(bench.view->Title(), "Network");
    std::vector<_ModemCommand> commands{{"ID", "", 0, 0, false}};
    // A read with the port closed fails and returns 1.
    EXPECT_EQ(bench.view->ReadNodes(commands, true), 1);
}

}  // namespace

// A coordinator as the demo offers it: the bundled mesh descriptor's parameters, API mode,
// bytes paced at the line rate, a dozen nodes behind it; discovery lists them all.
TEST(NetworkView, BundledMeshDescriptorModemDiscoversItsMesh) {
    SSimConfig config;
    // The parameters come from the bundled descriptor. The firmware and hardware versions are set
    // here on top of them.
    ASSERT_TRUE(LoadDescriptorParams(ShareFolder() / "update/varro/varro24_mesh_1a07.mxi", config));
    config.apiMode = 1;
    config.firmwareVersion = 0x1A07;
    config.hardwareVersion = 0x1846;
    CMeshBench bench(GenerateMesh(12), config);
    // All twelve generated nodes must be listed before the discovery counts as ended.
    ASSERT_TRUE(bench.Discover(12));
    EXPECT_EQ(bench.view->Nodes().Count(), 12);
}
