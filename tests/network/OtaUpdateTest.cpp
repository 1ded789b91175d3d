// Over-the-air firmware update end to end: the network view updates nodes of the simulated
// mesh on a pseudo-terminal through their updaters, with the bootloader faults a node meets.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "MeshBench.h"
#include "common/Text.h"
#include "firmware/FirmwareText.h"

namespace {

using namespace std::chrono_literals;

// kBase equals the serial given to LocalModule, so BASE is the module on the pseudo-terminal.
// Messages and the log print these serials without their leading zeros, e.g. kMast as
// "13A20040A00002".
constexpr std::uint64_t kBase = 0x0013A20040A00001ull;  // the local module, coordinator
constexpr std::uint64_t kMast = 0x0013A20040A00002ull;
constexpr std::uint64_t kPump = 0x0013A20040A00003ull;
constexpr std::uint64_t kTower = 0x0013A20040A00004ull;
constexpr std::uint64_t kGate = 0x0013A20040A00005ull;
// Image stores this high byte first at offsets 0x10 and 0x11 (0x23, then 0x01); after the update
// the node's VR parameter is expected to read 0x2301.
constexpr std::uint16_t kVersion = 0x2301;

// Two routers beside the coordinator; MAST hears TOWER best, then the coordinator.
SSimMeshConfig UpdateMesh() {
    SSimMeshConfig config;
    SSimMeshNode mast = MeshNodeOf(kMast, 0x1001, "MAST", MeshDeviceType::Router);
    mast.neighbors = {{kPump, 0x8001, MeshDeviceType::EndDevice, 2, 0xF0},
                      {kTower, 0x1002, MeshDeviceType::Router, 1, 0xE0},
                      {kBase, 0x0000, MeshDeviceType::Coordinator, 0, 0x90}};
    // The last argument of PUMP and GATE is their parent's network address: 0x1001 is MAST and
    // 0x1002 is TOWER, so PUMP's updater is MAST and GATE's is TOWER.
    config.nodes = {MeshNodeOf(kBase, 0x0000, "BASE", MeshDeviceType::Coordinator), mast,
                    MeshNodeOf(kTower, 0x1002, "TOWER", MeshDeviceType::Router),
                    MeshNodeOf(kPump, 0x8001, "PUMP", MeshDeviceType::EndDevice, 0x1001),
                    MeshNodeOf(kGate, 0x8002, "GATE", MeshDeviceType::EndDevice, 0x1002)};
    return config;
}

SSimConfig LocalModule() {
    SSimConfig modem = CMeshBench::MeshModemConfig();
    modem.serialNumber = kBase;
    return modem;
}

// An image of count 64-byte pages from address 0 with its version word in place.
Bytes Image(int count, unsigned seed) {
    // count pages of 64 random bytes each, so 20 pages give 1280 bytes; seed keeps each test's
    // image reproducible.
    Bytes image = RandomBytes(static_cast<std::size_t>(count) * 64, seed);
    image[0x10] = kVersion >> 8;
    image[0x11] = kVersion & 0xFF;
    return image;
}

// Shared set-up: a discovered mesh with remote updates on, a 1500 ms response time-out and a
// firmware locator that serves the bench's file. Call UseImage before Update, because the locator
// reads firmware only when it is asked.
struct CUpdateBench : CMeshBench {
    explicit CUpdateBench(SSimMeshConfig config = UpdateMesh())
        : CMeshBench(std::move(config), LocalModule()) {
        // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(Discover(5));
        SNetworkSettings settings = view->Settings();
        settings.remoteUpdates = true;
        view->ApplySettings(settings);
        view->SetResponseTimeout(1500);
        view->OtaUpdate().SetFixedWaitPercent(2);
        view->OtaUpdate().SetFirmwareLocator([this](const std::filesystem::path& profile) {
            // A node without a profile gets the plain file written by UseImage; a node with a
            // profile gets an empty result, i.e. no firmware.
            return profile.empty() ? SOtaFirmware{firmware, false} : SOtaFirmware{};
        });
    }
    void UseImage(const Bytes& image) {
        bytes = image;
        firmware = home.Path() / "VZB24.hex";
        // The image goes into an Intel hex file at address 0, named after the descriptor stem used
        // elsewhere.
        std::ofstream(firmware, std::ios::binary) << IntelHexOf({{0, image}});
    }
    void Update(std::initializer_list<std::uint64_t> serials) {
        SelectOnly(serials);
        // An empty argument makes WriteNodes run over the rows SelectOnly just selected.
        view->WriteNodes({});
    }
    std::string Log() const {
        std::ifstream in(home.Path() / "updatetime.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::uint64_t MeshValue(std::uint64_t serial, const char* name) const {
        const std::optional<SParamValue> value = mesh->Current(serial, name);
        // With no current value this returns all ones, which matches none of the expected values,
        // so a missing parameter fails the check.
        return value ? value->number : ~0ull;
    }
    // Bootloader frames the updaters relayed: queries, pages and ends of the image.
    std::size_t RelayedFrames() const { return mesh->RelayedClusters().size(); }

    std::filesystem::path firmware;
    Bytes bytes;
};

// Caption and text are joined with ": ", so expected messages read like "Warning: ...".
std::vector<std::string> Texts(const CScriptedHost& host) {
    std::vector<std::string> texts;
    for (const auto& message : host.Messages())
        texts.push_back(message.caption + ": " + message.text);
    return texts;
}

TEST(OtaUpdate, EndDeviceThroughItsParentTakesTheImageAndTheParentKeepsItsDestination) {
    CUpdateBench bench;
    bench.UseImage(Image(20, 1));
    // MAST's destination is set to known values so the checks below prove that relaying for PUMP
    // put them back.
    ASSERT_TRUE(bench.mesh->SetCurrent(kMast, "DL", SParamValue::Number(0x1234)));
    ASSERT_TRUE(bench.mesh->SetCurrent(kMast, "DH", SParamValue::Number(0x13A200)));
    bench.Update({kPump});

    EXPECT_EQ(Texts(bench.host), std::vector<std::string>{});
    EXPECT_EQ(bench.mesh->FirmwareImage(kPump), bench.bytes);
    EXPECT_FALSE(bench.mesh->InBootloader(kPump));
    EXPECT_EQ(bench.MeshValue(kPump, "VR"), kVersion);
    EXPECT_EQ(bench.MeshValue(kMast, "DL"), 0x1234u);
    EXPECT_EQ(bench.MeshValue(kMast, "DH"), 0x13A200u);
    // Query, 20 pages, the closing query and the end of the image, all through MAST.
    EXPECT_EQ(bench.mesh->RelayedClusters(), std::vector<std::uint16_t>(23, 0x71FF));
    // A short run logs 0 seconds; each line ends in CR LF.
    EXPECT_EQ(bench.Log(),
              "Updater 13A20040A00002  Targert 13A20040A00003 elapse time 0 seconds\r\n");
    const MeshNode& pump = bench.view->Nodes().At(bench.RowOf(kPump));
    // A successful node goes back to a white row with progress -1 (no bar).
    EXPECT_EQ(pump.background, kColourWhite);
    EXPECT_EQ(pump.progress, -1);
    EXPECT_EQ(bench.view->Status(), "Programming Complete");
}

// A router with no parent takes the best neighbour that passes the link test; when TOWER
// loses two echoes the coordinator, which is the local module, relays on its own cluster.
struct NeighbourCase {
    const char* name;
    int lostEchoes;
    std::uint16_t cluster;
};

class OtaNeighbourUpdater : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(OtaNeighbourUpdater, RouterThroughTheBestNeighbourThatPassesTheLinkTest) {
    CUpdateBench bench;
    bench.UseImage(Image(8, 2));
    // One lost echo still passes the link test and TOWER relays on 0x71FF. Two lost echoes fail
    // it, and BASE relays on 0x71FE. Either way 8 pages plus 3 frames give 11.
    bench.mesh->LoseNextReplies(kTower, GetParam().lostEchoes);
    // The local module's DL is set so that, when it relays, the check below shows it was restored.
    ASSERT_TRUE(bench.modem->SetValue(ParamLayer::Current, "DL", SParamValue::Number(0xBEEF)));
    bench.Update({kMast});

    EXPECT_EQ(Texts(bench.host), std::vector<std::string>{});
    EXPECT_EQ(bench.mesh->FirmwareImage(kMast), bench.bytes);
    EXPECT_EQ(bench.mesh->RelayedClusters(), std::vector<std::uint16_t>(11, GetParam().cluster));
    // Whichever relayed, its destination is what it was.
    EXPECT_EQ(bench.modem->Value(ParamLayer::Current, "DL")->number, 0xBEEFu);
    EXPECT_EQ(bench.MeshValue(kTower, "DL"), 0u);
    EXPECT_EQ(bench.MeshValue(kTower, "DH"), 0u);
}

INSTANTIATE_TEST_SUITE_P(, OtaNeighbourUpdater,
                         ::testing::Values(NeighbourCase{"OneMissingEchoPasses", 1, 0x71FF},
                                           NeighbourCase{"TwoMissingEchoesFail", 2, 0x71FE}),
                         [](const auto& p) { return std::string(p.param.name); });

// 300 pages exceed one byte's range of block numbers; 300 pages plus query, closing query and end
// make 303 relayed frames.
TEST(OtaUpdate, BlockNumbersWrapOnAnImageOfMoreThan255Pages) {
    CUpdateBench bench;
    bench.UseImage(Image(300, 3));
    bench.Update({kGate});
    EXPECT_EQ(Texts(bench.host), std::vector<std::string>{});
    EXPECT_EQ(bench.mesh->FirmwareImage(kGate), bench.bytes);
    EXPECT_EQ(bench.RelayedFrames(), 303u);
}

// Page faults and what the run does about them, counted in relayed bootloader frames over an
// image of 6 pages (a clean run relays 9: query, pages, query, end).
struct FaultCase {
    const char* name;
    int skipPages;  // pages acknowledged before the fault
    SimOtaFault fault;
    int count;
    // The total number of relayed frames, resends and any second attempt included.
    std::size_t relayed;
    int recoveries;  // "%U" with the target's address
};

class OtaPageFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OtaPageFault, IsResentOrRecoveredAndTheNodeEndsWithTheWholeImage) {
    const FaultCase& c = GetParam();
    CUpdateBench bench;
    bench.UseImage(Image(6, 4));
    // A long time-out: a refusal that did not end the wait would hold the run for it.
    bench.view->SetResponseTimeout(c.fault == SimOtaFault::RefusePage ? 30000 : 1500);
    // count faults of the given kind, starting after skipPages pages have been acknowledged.
    bench.mesh->AddOtaFaults(kPump, c.fault, c.count, c.skipPages);
    const auto start = std::chrono::steady_clock::now();
    bench.Update({kPump});
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(Texts(bench.host), std::vector<std::string>{});
    EXPECT_EQ(bench.mesh->FirmwareImage(kPump), bench.bytes);
    EXPECT_EQ(bench.RelayedFrames(), c.relayed);
    int recoveries = 0;
    for (const SSimRemoteCommand& command : bench.mesh->RemoteCommands())
        recoveries += command.command == "%U" && command.value.size() == 8 ? 1 : 0;
    EXPECT_EQ(recoveries, c.recoveries);
    if (c.fault == SimOtaFault::RefusePage) {
        EXPECT_LT(elapsed, 30s);
    }
}

// Traces: a fault on page 1 costs its query and page (9 + 2 = 11) before a clean attempt. A single
// later fault costs one resend (10). Five refusals after 2 pages give query, 2 pages, the refused
// page and its 4 resends (8), then a clean 9, for 17.
INSTANTIATE_TEST_SUITE_P(
    , OtaPageFault,
    ::testing::Values(
        // The first page unacknowledged: recovery at once, then a whole new attempt.
        FaultCase{"FirstAckLostGoesToRecovery", 0, SimOtaFault::LoseAck, 1, 9 + 2, 1},
        FaultCase{"FirstPageRefusedGoesToRecovery", 0, SimOtaFault::RefusePage, 1, 9 + 2, 1},
        // Later pages are sent again, up to four times, before a recovery.
        FaultCase{"LaterAckLostIsResent", 2, SimOtaFault::LoseAck, 1, 9 + 1, 0},
        FaultCase{"LaterRefusalIsResentAtOnce", 2, SimOtaFault::RefusePage, 1, 9 + 1, 0},
        FaultCase{"FourResendsThenRecovery", 2, SimOtaFault::RefusePage, 5, 8 + 9, 1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

TEST(OtaUpdate, EndDevicesBeforeRoutersBeforeTheCoordinatorWhateverTheRowOrder) {
    CUpdateBench bench;
    bench.UseImage(Image(4, 5));
    // Every row is selected, so all five nodes, BASE included, are updated in one run.
    bench.view->SelectAll();
    bench.view->WriteNodes({});

    EXPECT_EQ(Texts(bench.host), std::vector<std::string>{});
    std::vector<std::string> expected;
    for (std::uint8_t type : {kEndDevice, kRouter, kCoordinator})
        for (int row = 0; row < bench.view->Nodes().Count(); ++row)
            if (const MeshNode& node = bench.view->Nodes().At(row); node.deviceType == type)
                expected.push_back(node.addressText);
    // The list does not hold them in that order.
    std::vector<std::string> listed;
    for (int row = 0; row < bench.view->Nodes().Count(); ++row)
        listed.push_back(bench.view->Nodes().At(row).addressText);
    // Guards against a pass by coincidence: the expected order must differ from the row order.
    ASSERT_NE(listed, expected);

    std::vector<std::string> updated;
    std::istringstream log(bench.Log());
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find("Targert ");
        ASSERT_NE(at, std::string::npos) << line;
        // The address runs from just after "Targert " (8 characters) to the next blank.
        updated.push_back(line.substr(at + 8, line.find(' ', at + 8) - at - 8));
        // getline strips only the '\n', so each line still ends in the '\r' of its CR LF.
        EXPECT_EQ(line.back(), '\r');
    }
    EXPECT_EQ(updated, expected);
    for (std::uint64_t serial : {kBase, kMast, kTower, kPump, kGate})
        EXPECT_EQ(bench.mesh->FirmwareImage(serial), bench.bytes) << std::hex << serial;
}

// Each failure ends the work on the node with its message and a red row; the run goes on.
struct FailureCase {
    const char* name;
    // Runs after the bench and MAST's DL are set up and before the update of PUMP and GATE.
    std::function<void(CUpdateBench&)> arrange;
    std::vector<std::string> messages;
    // Whether PUMP's row should end red; the same-node and missing-file cases leave it white.
    bool failedRow;
};

class OtaFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OtaFailure, SaysWhyAndMovesToTheNextNode) {
    CUpdateBench bench;
    bench.UseImage(Image(4, 6));
    ASSERT_TRUE(bench.mesh->SetCurrent(kMast, "DL", SParamValue::Number(0x777)));
    GetParam().arrange(bench);
    bench.Update({kPump, kGate});

    std::vector<std::string> messages = GetParam().messages;
    for (std::string& text : messages)
        if (const std::size_t at = text.find("@FIRMWARE@"); at != std::string::npos)
            text.replace(at, 10, bench.firmware.string());
    EXPECT_EQ(Texts(bench.host), messages);
    const MeshNode& pump = bench.view->Nodes().At(bench.RowOf(kPump));
    EXPECT_EQ(pump.background, GetParam().failedRow ? kColourFailed : kColourWhite);
    EXPECT_EQ(pump.progress, -1);
    EXPECT_TRUE(bench.mesh->FirmwareImage(kPump).empty());
    // The next node was updated all the same, and MAST's destination is what it was.
    EXPECT_EQ(bench.mesh->FirmwareImage(kGate), bench.bytes);
    // The DeadUpdater case silenced MAST; it must answer again before its DL can be read back.
    bench.mesh->SetSilent(kMast, false);
    EXPECT_EQ(bench.MeshValue(kMast, "DL"), 0x777u);
    EXPECT_EQ(bench.view->Status(), "Programming Complete");
}

INSTANTIATE_TEST_SUITE_P(
    , OtaFailure,
    ::testing::Values(
        FailureCase{"TargetNeverAnswersTheQuery",
                    [](CUpdateBench& b) { b.mesh->SetDeafToQuery(kPump, true); },
                    {"Warning: Time out waiting for boot loader query"},
                    true},
        FailureCase{"DeadUpdater",
                    [](CUpdateBench& b) {
                        // PUMP's parent is MAST, so PUMP is left without a usable updater.
                        b.mesh->SetSilent(kMast, true);
                        // GATE goes through TOWER instead.
                    },
                    {"Warning: Unable to find suitable updater node in list. Moving to next node"},
                    true},
        FailureCase{"UpdaterNamedIsTheTarget",
                    [](CUpdateBench& b) {
                        MeshNode& pump = b.view->Nodes().At(b.RowOf(kPump));
                        // The updater text is set to PUMP's own address.
                        pump.updater = pump.addressText;
                    },
                    {"Error: Selected the same node as updater and target. Select a different "
                     "node as updater."},
                    false},
        FailureCase{"UpdaterNamedIsNotListed",
                    [](CUpdateBench& b) { b.view->Nodes().At(b.RowOf(kPump)).updater = "ABC123"; },
                    {"Warning: Unable to find suitable updater node in list. Moving to next node"},
                    true},
        FailureCase{"TargetMissesTwoEchoesOfTheLinkTest",
                    [](CUpdateBench& b) { b.mesh->LoseNextReplies(kPump, 2); },
                    {"Error: Unable to establish a relyable link to the target. Moving to next "
                     "node."},
                    true},
        FailureCase{"NamedUpdaterLosesItsReply",
                    [](CUpdateBench& b) {
                        // TOWER is named as updater; losing its single reply makes setting the
                        // target address fail, even though one lost echo still passes a link test.
                        b.view->Nodes().At(b.RowOf(kPump)).updater = "13A20040A00004";
                        b.mesh->LoseNextReplies(kTower, 1);
                    },
                    {"Warning: Unable to set target address on updater node. Moving to next node"},
                    true},
        FailureCase{"NoFirmwareFileForTheProfile",
                    [](CUpdateBench& b) { b.view->SetProfile(b.RowOf(kPump), "\\pump.pro"); },
                    {"File not found: Unable to find firmware file for node # 2.  Moving to next "
                     "node."},
                    false},
        FailureCase{"EncipheredFirmwareForTheProfile",
                    [](CUpdateBench& b) {
                        // The profile stops the bench's locator from serving a file, so the
                        // replacement below decides.
                        b.view->SetProfile(b.RowOf(kPump), "\\pump.pro");
                        const std::filesystem::path plain = b.firmware;
                        b.view->OtaUpdate().SetFirmwareLocator(
                            [plain](const std::filesystem::path& profile) {
                                // Only nodes with a profile get the enciphered flag, so PUMP's
                                // file is refused while GATE gets the plain one.
                                return SOtaFirmware{plain, !profile.empty()};
                            });
                    },
                    {"Error: The firmware file \"@FIRMWARE@\" is enciphered, and this program "
                     "cannot decipher it. Use a plain Intel hex, S-record or binary file."},
                    true},
        FailureCase{
            "RefusedOnEveryAttempt",
            [](CUpdateBench& b) { b.mesh->AddOtaFaults(kPump, SimOtaFault::RefusePage, 1000, 2); },
            {"Error: Unable to update firmware on target. Moving to next node"},
            true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(OtaUpdate, RouterWithoutANeighbourThatPassesTheLinkTest) {
    // Index 1 is MAST, and its last neighbour entry is the coordinator.
    SSimMeshConfig config = UpdateMesh();
    // Without the coordinator among its neighbours only TOWER could relay for MAST.
    config.nodes[1].neighbors.pop_back();
    CUpdateBench bench(config);
    bench.UseImage(Image(2, 9));
    // With TOWER failing the link test, MAST has no neighbour to relay.
    bench.mesh->LoseNextReplies(kTower, 2);
    bench.Update({kMast});
    EXPECT_EQ(Texts(bench.host),
              (std::vector<std::string>{
                  "Error: Unable to find a neighbor to be used as updater",
                  "Warning: Unable to find suitable updater node in list. Moving to next node"}));
    EXPECT_EQ(bench.view->Nodes().At(bench.RowOf(kMast)).background, kColourFailed);
    EXPECT_TRUE(bench.mesh->RelayedClusters().empty());
    // No updater was found, so the run never put MAST into its boot loader.
    EXPECT_FALSE(bench.mesh->InBootloader(kMast));
}

TEST(OtaUpdate, NamedUpdaterRelaysAndTheLocalModuleUsesItsOwnCluster) {
    CUpdateBench bench;
    bench.UseImage(Image(3, 7));
    // 3 pages plus 3 frames give 6 relayed by TOWER on 0x71FF and 6 by BASE on 0x71FE.
    bench.view->Nodes().At(bench.RowOf(kPump)).updater = "13A20040A00004";  // TOWER
    bench.view->Nodes().At(bench.RowOf(kGate)).updater = "13A20040A00001";  // BASE, local
    bench.Update({kPump, kGate});
    EXPECT_EQ(Texts(bench.host), std::vector<std::string>{});
    EXPECT_EQ(bench.mesh->FirmwareImage(kPump), bench.bytes);
    EXPECT_EQ(bench.mesh->FirmwareImage(kGate), bench.bytes);
    std::vector<std::uint16_t> clusters(6, 0x71FF);
    clusters.insert(clusters.end(), 6, 0x71FE);
    const std::vector<std::uint16_t> relayed = bench.mesh->RelayedClusters();
    // Compared as multisets, so the order of relayed frames is not checked, only their count per
    // cluster.
    EXPECT_EQ(std::multiset<std::uint16_t>(relayed.begin(), relayed.end()),
              std::multiset<std::uint16_t>(clusters.begin(), clusters.end()));
}

// Cancels the run once the first node is half written.
class CCancelHalfway : public CReceivedSignal {
  public:
    explicit CCancelHalfway(CNetworkView& view) : view_(view) {}
    // Fires for any row whose progress reaches 50; the request is only acted on between pages, so
    // PUMP ends with 6 of its 10 pages.
    void ProgressChanged(int row) override {
        if (view_.Nodes().At(row).progress >= 50)
            view_.OtaUpdate().RequestCancel();
    }

  private:
    CNetworkView& view_;
};

TEST(OtaUpdate, CancelBetweenPagesStopsTheRunAndSaysWhatStateTheNodeIsIn) {
    CUpdateBench bench;
    bench.UseImage(Image(10, 8));
    ASSERT_TRUE(bench.mesh->SetCurrent(kMast, "DL", SParamValue::Number(0x4321)));
    CCancelHalfway cancel(*bench.view);
    bench.view->SetListener(&cancel);
    // After the cancel neither GATE nor MAST may be touched, although both are selected.
    bench.Update({kPump, kGate, kMast});

    EXPECT_EQ(Texts(bench.host),
              std::vector<std::string>{"Warning: The update was cancelled. Node 13A20040A00003 "
                                       "received 6 of 10 pages and stays in its boot loader until "
                                       "it is updated again."});
    EXPECT_TRUE(bench.mesh->InBootloader(kPump));
    EXPECT_TRUE(bench.mesh->FirmwareImage(kPump).empty());
    EXPECT_TRUE(bench.mesh->FirmwareImage(kGate).empty());
    EXPECT_TRUE(bench.mesh->FirmwareImage(kMast).empty());
    EXPECT_EQ(bench.MeshValue(kMast, "DL"), 0x4321u);
    EXPECT_EQ(bench.view->Nodes().At(bench.RowOf(kPump)).background, kColourFailed);
    EXPECT_EQ(bench.view->Status(), "Programming Cancelled");
    EXPECT_FALSE(bench.view->Busy());
    // cancel is destroyed before bench, so the view must be pointed back at the bench's listener
    // first.
    bench.view->SetListener(&bench.signal);
}

}  // namespace
