// A network view on a real pseudo-terminal to the simulated modem with a mesh behind it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "modem/Radio.h"
#include "network/NetworkView.h"
#include "sim/PtyServer.h"
#include "sim/SimMesh.h"
#include "sim/SimModem.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

// Hears when the receive thread has records for the window thread.
// A node of a simulated mesh with its addresses, identifier, type and parent.
SSimMeshNode MeshNodeOf(std::uint64_t serial, std::uint16_t address, const char* name,
                        MeshDeviceType type, std::uint16_t parent = 0xFFFE);

class CReceivedSignal : public CNetworkViewListener {
  public:
    void ReceivedWaiting() override;
    // Waits until the condition holds, taking queued records in between; false after bound.
    bool WaitUntil(CNetworkView& view, const std::function<bool()>& condition,
                   std::chrono::milliseconds bound = std::chrono::seconds(10));

  private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool waiting_ = false;
};

class CMeshBench {
  public:
    explicit CMeshBench(SSimMeshConfig mesh, SSimConfig modem = MeshModemConfig(),
                        bool openPort = true);
    ~CMeshBench();

    static SSimConfig MeshModemConfig();
    // Runs a discovery and waits until count nodes are listed and no answer is pending.
    bool Discover(int count);
    int RowOf(std::uint64_t serial) const;
    void SelectOnly(std::initializer_list<std::uint64_t> serials);

    CTempFolder home;
    CScriptedHost host;
    CHostScope hostScope{host};
    std::shared_ptr<CSimMesh> mesh;
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CPtyServer> server;
    CRadio radio;
    CReceivedSignal signal;
    std::unique_ptr<CNetworkView> view;
};
