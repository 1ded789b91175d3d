// The mesh behind the simulated modem, frame by frame from a host on the line: remote AT
// commands and their statuses, discovery, link-test echo and Mgmt_Lqi responses.
#include "SimFixture.h"
#include "sim/SimMesh.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Serial numbers of the two simulated nodes. Serial() writes them most significant byte first,
// eight bytes, as they appear inside request and response frames.
constexpr std::uint64_t kRouter = 0x0013A20000000001ull;
constexpr std::uint64_t kEnd = 0x0013A20000000002ull;

// For example, kRouter becomes 00 13 A2 00 00 00 00 01.
Bytes Serial(std::uint64_t serial) {
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(serial >> shift));
    return out;
}

// Appends the parts in the order given, so a frame can be built from a header, a serial and a
// tail.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A remote AT command request and the response the node gives to it.
Bytes Remote(std::uint8_t id, std::uint64_t to, std::uint16_t address, std::uint8_t options,
             const char* command, Bytes value = {}) {
    // Layout: 0x17 and the frame id, the 8-byte destination serial, the network address high byte
    // first, the options byte, the two command letters, then any parameter value.
    return Join(
        {{0x17, id},
         Serial(to),
         {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), options,
          static_cast<std::uint8_t>(command[0]), static_cast<std::uint8_t>(command[1])},
         value});
}

// Layout of the reply: 0x97 and the id, the source serial, the address, the command letters, a
// status byte, then any value.
Bytes Response(std::uint8_t id, std::uint64_t from, std::uint16_t address, const char* command,
               std::uint8_t status, Bytes value = {}) {
    return Join(
        {{0x97, id},
         Serial(from),
         {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
          static_cast<std::uint8_t>(command[0]), static_cast<std::uint8_t>(command[1]), status},
         value});
}

class SimMesh : public SimModemTest {
  protected:
    // A router at 0x1001 and an end device at 0x8002 whose parent is the router. With one LQI
    // entry per response, each neighbour table reply carries a single entry. The mesh is attached
    // only after Start has brought the modem up in API mode with the mesh parameter table.
    void StartMesh() {
        SSimMeshConfig config;
        SSimMeshNode router;
        router.serial = kRouter;
        router.address = 0x1001;
        router.identifier = "R";
        SSimMeshNode end;
        end.serial = kEnd;
        end.address = 0x8002;
        end.identifier = "E";
        end.type = MeshDeviceType::EndDevice;
        end.parent = 0x1001;
        config.nodes = {router, end};
        config.lqiEntriesPerResponse = 1;
        mesh = std::make_shared<CSimMesh>(config);
        SSimConfig modemConfig = FastConfig();
        modemConfig.apiMode = 1;
        modemConfig.params = MeshParamTable();
        Start(modemConfig);
        modem->AttachMesh(mesh);
    }
    // Sends one frame and returns the next frame read, so it suits only requests that get exactly
    // one reply.
    Bytes Exchange(const Bytes& request) {
        host.Send(MakeApiFrame(request, false));
        return ReadApiFrame(host, false);
    }

    std::shared_ptr<CSimMesh> mesh;
};

TEST_P(SimMesh, RemoteCommandsAndTheirStatuses) {
    StartMesh();
    struct SCase {
        const char* what;
        Bytes request;
        Bytes response;
    };
    // Expected statuses: 0 success, 2 for an unknown command, 3 for writing read-only VR, and 4
    // when no node has the serial. A serial of ~0 with a known address finds the node by address,
    // and the reply carries its real serial.
    const SCase cases[] = {
        {"query", Remote(1, kRouter, 0x1001, 0, "NI"),
         Response(1, kRouter, 0x1001, "NI", 0, {'R'})},
        {"by network address", Remote(2, ~0ull, 0x8002, 0, "MY"),
         Response(2, kEnd, 0x8002, "MY", 0, {0x80, 0x02})},
        {"queued set", Remote(3, kRouter, 0x1001, 0, "CH", {0x0E}),
         Response(3, kRouter, 0x1001, "CH", 0)},
        {"unknown command", Remote(4, kRouter, 0x1001, 0, "ZZ"),
         Response(4, kRouter, 0x1001, "ZZ", 2)},
        {"read-only", Remote(5, kRouter, 0x1001, 0, "VR", {0x01}),
         Response(5, kRouter, 0x1001, "VR", 3)},
        {"no such node", Remote(6, 0x0013A200DEADBEEFull, 0xFFFE, 0, "NI"),
         Response(6, 0x0013A200DEADBEEFull, 0xFFFE, "NI", 4)},
        {"store", Remote(7, kRouter, 0x1001, 0, "WR"), Response(7, kRouter, 0x1001, "WR", 0)},
        {"set and apply", Remote(8, kEnd, 0x8002, 2, "PL", {0x01}),
         Response(8, kEnd, 0x8002, "PL", 0)},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Exchange(c.request), c.response) << c.what;
    // The CH set with options 0 reaches the router's stored value through the later WR. The PL set
    // with options 2 changes only the end device's current value, and its stored value stays 4.
    EXPECT_EQ(mesh->Stored(kRouter, "CH"), SParamValue::Number(0x0E));
    EXPECT_EQ(mesh->Current(kEnd, "PL"), SParamValue::Number(1));
    EXPECT_EQ(mesh->Stored(kEnd, "PL"), SParamValue::Number(4));
    // The local module's own values are untouched.
    EXPECT_EQ(modem->Value(ParamLayer::Current, "CH"), SParamValue::Number(0x0C));

    // Frame id 0 asks for no answer: the next answer is the next request's.
    host.Send(MakeApiFrame(Remote(0, kRouter, 0x1001, 0, "NI"), false));
    // The frame id 0 request yields no frame, so the NI answer read here belongs to frame 9.
    EXPECT_EQ(Exchange(Remote(9, kEnd, 0x8002, 0, "NI")),
              Response(9, kEnd, 0x8002, "NI", 0, {'E'}));
    // A lost reply, then answers again.
    mesh->LoseNextReplies(kEnd, 1);
    host.Send(MakeApiFrame(Remote(10, kEnd, 0x8002, 0, "NI"), false));
    // The end device's answer to frame 10 is lost without any frame reaching the host, so the next
    // frame read answers frame 11.
    EXPECT_EQ(Exchange(Remote(11, kRouter, 0x1001, 0, "NI")),
              Response(11, kRouter, 0x1001, "NI", 0, {'R'}));
}

TEST_P(SimMesh, DiscoveryLinkTestAndNeighbourTable) {
    StartMesh();
    // ND gives one frame per node, each with address, serial, identifier, then a parent address
    // (0xFFFE for the router, 0x1001 for the end device) and a type byte of 1 or 2. A frame with
    // no data then ends the discovery.
    host.Send(MakeApiFrame({0x08, 0x01, 'N', 'D'}, false));
    EXPECT_EQ(ReadApiFrame(host, false),
              Join({{0x88, 0x01, 'N', 'D', 0x00, 0x10, 0x01},
                    Serial(kRouter),
                    {'R', 0, 0xFF, 0xFE, 0x01, 0x00, 0xC1, 0x05, 0x10, 0x1E}}));
    EXPECT_EQ(ReadApiFrame(host, false),
              Join({{0x88, 0x01, 'N', 'D', 0x00, 0x80, 0x02},
                    Serial(kEnd),
                    {'E', 0, 0x10, 0x01, 0x02, 0x00, 0xC1, 0x05, 0x10, 0x1E}}));
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x88, 0x01, 'N', 'D', 0x00}));

    // The link test: a transmit status, then the payload back on cluster 0x0011.
    const Bytes linkTest =
        Join({{0x11, 0x05},
              Serial(kRouter),
              {0x10, 0x01, 0xE8, 0xE8, 0x00, 0x11, 0xC1, 0x05, 0x00, 0x00, 'h', 'i'}});
    // The transmit to cluster 0x0011 first brings a transmit status for id 5, then the router's
    // echo of "hi" as a received frame.
    host.Send(MakeApiFrame(linkTest, false));
    EXPECT_EQ(ReadApiFrame(host, false), (Bytes{0x8B, 0x05, 0x10, 0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ReadApiFrame(host, false),
              Join({{0x91},
                    Serial(kRouter),
                    {0x10, 0x01, 0xE8, 0xE8, 0x00, 0x11, 0xC1, 0x05, 0x01, 'h', 'i'}}));

    // Mgmt_Lqi, one entry per response: each end names the other with the same quality.
    auto lqi = [&](std::uint64_t to, std::uint16_t address) {
        // A request on cluster 0x0031 starting at index 0. Because lqiEntriesPerResponse is 1, the
        // reply holds one neighbour entry.
        host.Send(MakeApiFrame(
            Join({{0x11, 0x00},
                  Serial(to),
                  {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), 0,
                   0, 0x00, 0x31, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00}}),
            false));
        return ReadApiFrame(host, false);
    };
    const Bytes fromEnd = lqi(kEnd, 0x8002);
    // The sizes split the frame into an 18-byte frame header, a 5-byte response header and one
    // 22-byte entry, which gives the offsets 13, 23, 8 and 18 used below.
    ASSERT_EQ(fromEnd.size(), 18u + 5u + 22u);
    // The reply comes on cluster 0x8031, echoes the request's 0x09, and reports one entry in total
    // starting at index 0.
    EXPECT_EQ(Bytes(fromEnd.begin() + 13, fromEnd.begin() + 23),
              (Bytes{0x80, 0x31, 0x00, 0x00, 0x01, 0x09, 0x00, 0x01, 0x00, 0x01}));
    const Bytes entry(fromEnd.begin() + 23, fromEnd.end());
    // Entry bytes 8 to 17 hold the router's serial, then its address 0x1001, both least
    // significant byte first, so the end device lists the router.
    EXPECT_EQ(Bytes(entry.begin() + 8, entry.begin() + 18),
              (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0xA2, 0x13, 0x00, 0x01, 0x10}));
    // The low two bits of entry byte 18 hold the neighbour's device type.
    EXPECT_EQ(entry[18] & 3, 1);  // a router
    const Bytes fromRouter = lqi(kRouter, 0x1001);
    ASSERT_EQ(fromRouter.size(), 18u + 5u + 22u);
    // The last entry byte is the link quality, and both ends must report the same value for their
    // shared link.
    EXPECT_EQ(fromRouter.back(), entry.back());
}

SIM_TRANSPORTS(SimMesh);

}  // namespace
