// The mesh bench: simulated modem and mesh on a pty, a network view over it.
#include "MeshBench.h"

#include <gtest/gtest.h>

// The flag is set under the same mutex that WaitUntil holds when it checks waiting_. A
// notification sent while the waiter is busy in ProcessReceived is therefore remembered, not lost.
void CReceivedSignal::ReceivedWaiting() {
    std::lock_guard lock(mutex_);
    waiting_ = true;
    signal_.notify_all();
}

// The loop drains the view's queued records first and then tests the condition. A condition that
// is already true returns at once. Otherwise it sleeps until the next ReceivedWaiting and repeats,
// and all rounds share one deadline.
bool CReceivedSignal::WaitUntil(CNetworkView& view, const std::function<bool()>& condition,
                                std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        view.ProcessReceived();
        if (condition())
            return true;
        std::unique_lock lock(mutex_);
        // This predicate overload returns false only if the deadline passes while waiting_ is
        // still false. A signal that arrived before the lock was taken is seen at once through the
        // flag.
        if (!signal_.wait_until(lock, deadline, [this] { return waiting_; }))
            return false;
        // The flag is cleared so the next round blocks until a new batch of records is signalled.
        waiting_ = false;
    }
}

SSimConfig CMeshBench::MeshModemConfig() {
    SSimConfig config;
    config.params = MeshParamTable();
    config.apiMode = 1;
    config.pacing = false;
    config.replyLatency = std::chrono::milliseconds(1);
    return config;
}

CMeshBench::CMeshBench(SSimMeshConfig meshConfig, SSimConfig modemConfig, bool openPort) {
    mesh = std::make_shared<CSimMesh>(std::move(meshConfig));
    modem = std::make_shared<CSimModem>(std::move(modemConfig));
    modem->AttachMesh(mesh);
    server = std::make_unique<CPtyServer>(modem);
    // Start reports success by returning false, as this expectation requires.
    EXPECT_FALSE(server->Start());
    radio.SetPortName(server->SlavePath());
    radio.SetBaudRate(9600);
    view = std::make_unique<CNetworkView>(radio, home.Path());
    view->SetListener(&signal);
    view->SetVisible(true);
    if (openPort) {
        EXPECT_TRUE(view->OpenPort());
    }
}

CMeshBench::~CMeshBench() {
    // The view is destroyed before the modem's record is printed, so the dump on a failed test
    // comes after the view has stopped.
    view.reset();
    if (::testing::Test::HasFailure())
        std::cerr << "modem log:\n" << modem->Record().Describe();
}

bool CMeshBench::Discover(int count) {
    view->Discover();
    // The discovery ends with a response that carries no record: then every answer is in.
    const std::size_t before = modem->Record().Events().size();
    const bool ended = modem->Record().WaitUntil(
        [&](const CSimRecord::SView& record) {
            for (std::size_t i = before; i < record.events.size(); ++i)
                if (record.events[i].detail == "from the mesh" &&
                    record.events[i].reply.rfind("7E 00 05 88 01 4E 44 00", 0) == 0)
                    return true;
            return false;
        },
        std::chrono::seconds(20));
    // Both waits are needed. The modem having sent its last reply does not mean the view has
    // merged it, so the node count is checked while draining queued records.
    return ended && signal.WaitUntil(*view, [&] { return view->Nodes().Count() >= count; });
}

// This is a linear scan over the listed rows. It returns -1 when no row has the serial.
int CMeshBench::RowOf(std::uint64_t serial) const {
    for (int row = 0; row < view->Nodes().Count(); ++row)
        if (view->Nodes().At(row).Serial() == serial)
            return row;
    return -1;
}

void CMeshBench::SelectOnly(std::initializer_list<std::uint64_t> serials) {
    view->Nodes().ClearSelection();
    for (std::uint64_t serial : serials)
        view->Nodes().Select(RowOf(serial), true);
}

SSimMeshNode MeshNodeOf(std::uint64_t serial, std::uint16_t address, const char* name,
                        MeshDeviceType type, std::uint16_t parent) {
    SSimMeshNode node;
    node.serial = serial;
    node.address = address;
    node.identifier = name;
    node.type = type;
    node.parent = parent;
    return node;
}
