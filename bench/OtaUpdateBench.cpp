// Over-the-air update of one end device of 512 pages through its parent in the simulated
// mesh on a pty, unpaced: time per page against the API frames exchanged and the simulated
// air time a page waits for.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "modem/Radio.h"
#include "network/NetworkView.h"
#include "sim/PtyServer.h"
#include "sim/SimMesh.h"
#include "sim/SimModem.h"

namespace {

// Each page is 64 bytes, so the image is 512 × 64 = 32,768 bytes, and the success check below
// compares the target's stored image with that same size.
constexpr int kPages = 512;
// The local serial is both the coordinator node's and the simulated modem's serialNumber, so the
// host's own modem sits at the coordinator's place in the mesh.
constexpr std::uint64_t kLocal = 0x0013A20040C00001ull;
constexpr std::uint64_t kParent = 0x0013A20040C00002ull;
constexpr std::uint64_t kTarget = 0x0013A20040C00003ull;

// Node ids follow the decimal address, e.g. 0x1001 gives "N4097"; nodes given no parent get
// 0xFFFE.
SSimMeshNode Node(std::uint64_t serial, std::uint16_t address, MeshDeviceType type,
                  std::uint16_t parent = 0xFFFE) {
    SSimMeshNode node;
    node.serial = serial;
    node.address = address;
    node.identifier = "N" + std::to_string(address);
    node.type = type;
    node.parent = parent;
    return node;
}

void BM_OtaUpdate512PagesUnpaced(benchmark::State& state) {
    char pattern[] = "/tmp/korvane-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const std::filesystem::path file = folder / "image.ebin";
    {
        // A fixed seed writes the same image bytes on every run of the benchmark.
        std::mt19937 random(512);
        std::vector<char> image(kPages * 64);
        for (char& c : image)
            c = static_cast<char>(random());
        std::ofstream(file, std::ios::binary).write(image.data(), static_cast<long>(image.size()));
    }
    // Mesh, modem, pty server and view are built anew in each iteration, so no state from the last
    // update carries over.
    for (auto _ : state) {
        SSimMeshConfig mesh;
        mesh.nodes = {Node(kLocal, 0x0000, MeshDeviceType::Coordinator),
                      Node(kParent, 0x1001, MeshDeviceType::Router),
                      Node(kTarget, 0x8001, MeshDeviceType::EndDevice, 0x1001)};
        auto meshSim = std::make_shared<CSimMesh>(mesh);
        SSimConfig config;
        config.params = MeshParamTable();
        config.apiMode = 1;
        config.pacing = false;
        config.replyLatency = std::chrono::milliseconds(1);
        config.serialNumber = kLocal;
        auto modem = std::make_shared<CSimModem>(config);
        modem->AttachMesh(meshSim);
        CPtyServer server(modem);
        // A nonzero result from Start is treated as failure here.
        if (server.Start()) {
            state.SkipWithError("no pty");
            break;
        }
        CRadio radio;
        radio.SetPortName(server.SlavePath());
        radio.SetBaudRate(9600);
        CNetworkView view(radio, folder);
        if (!view.OpenPort()) {
            state.SkipWithError("cannot open the pty");
            break;
        }
        // Discovery answers arrive over time: received frames are processed every 5 ms until all
        // three nodes are listed or 20 s have passed.
        view.Discover();
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view.Nodes().Count() < 3 && std::chrono::steady_clock::now() < bound) {
            view.ProcessReceived();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        int row = -1;
        // If the target's serial were listed twice, the last row would win.
        for (int r = 0; r < view.Nodes().Count(); ++r)
            if (view.Nodes().At(r).Serial() == kTarget)
                row = r;
        if (row < 0) {
            state.SkipWithError("discovery did not list the target");
            break;
        }
        // The target is left as the only selected row before the write.
        view.Nodes().ClearSelection();
        view.Nodes().Select(row, true);
        SNetworkSettings settings = view.Settings();
        settings.remoteUpdates = true;
        view.ApplySettings(settings);
        view.OtaUpdate().SetFixedWaitPercent(0);
        // The locator ignores the path it is asked about and always offers the generated image.
        view.OtaUpdate().SetFirmwareLocator([&](const std::filesystem::path&) {
            return SOtaFirmware{file, false};
        });

        // Counting from here leaves discovery's frames out of the update's frame count.
        const std::size_t framesBefore = modem->Record().EventCount(SimEventKind::ApiFrame);
        const auto start = std::chrono::steady_clock::now();
        view.WriteNodes({});
        const auto end = std::chrono::steady_clock::now();
        const std::size_t frames =
            modem->Record().EventCount(SimEventKind::ApiFrame) - framesBefore;
        if (meshSim->FirmwareImage(kTarget).size() != static_cast<std::size_t>(kPages) * 64) {
            state.SkipWithError("the update failed (its message is on stderr)");
            break;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        // Manual time: only the WriteNodes call is reported, not the setup or discovery.
        state.SetIterationTime(seconds);
        state.counters["ms_per_page"] = seconds * 1000.0 / kPages;
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["frames_per_page"] = static_cast<double>(frames) / kPages;
        state.counters["ms_per_frame"] = seconds * 1000.0 / static_cast<double>(frames);
        // Each page waits for the simulated air: to the target through the updater and back.
        state.counters["air_ms_per_page"] =
            2 * std::chrono::duration<double, std::milli>(mesh.airTime).count();
        // The port is closed before the server stops, so the view never reads a pty whose other
        // side is gone.
        view.ClosePort();
        server.Stop();
    }
    // Reached after a break as well, since a break only leaves the loop.
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_OtaUpdate512PagesUnpaced)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
