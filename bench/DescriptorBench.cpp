// Descriptor work against its floors: scanning 5,000 descriptor files against reading the
// first 512 bytes of each (the I/O the scan cannot avoid), and a whole Read of a
// 60-parameter descriptor from the simulated modem paced at 9600 baud against its line time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/Host.h"
#include "common/Text.h"
#include "config/AdvancedConfigure.h"
#include "config/DescriptorCatalogue.h"
#include "modem/Radio.h"
#include "sim/DescriptorParams.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"

namespace fs = std::filesystem;

namespace {

fs::path TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

// A descriptor with n numeric AT parameters named "0A", "0B", ...: no real command's name.
std::string Descriptor(int index, int parameters) {
    std::string text = Format("[Bench %d][BENCH %d][%d][A][%X][0][0][0][Bench Set]\n", index,
                              index % 50, 40 + index % 50, 0x1000 + index);
    text += "[H][Settings][Generated for the benchmark.]\n";
    // The command-mode settings every modem has, then generated ones up to the count.
    text += "[BD][3][Interface Data Rate][C;1200;2400;4800;9600;19200;38400;57600;115200][Rate.]\n";
    text += "[GT][0x64][Guard Times][E;2-0xCE4][Guard time in ms.]\n";
    text += "[CC][0x2B][Command Sequence Character][E;0-0xFF][Command character.]\n";
    text += "[CT][0x64][Command Mode Timeout][E;2-0xFFFF][Idle time in 100 ms units.]\n";
    for (int i = 0; i < parameters - 4; ++i)
        text += Format("[%c%c][%X][Parameter %d][E;0-0xFFFF][Help text of parameter %d.]\n",
                       '0' + i / 26, 'A' + i % 26, i, i, i);
    return text;
}

class CBenchFolder {
  public:
    CBenchFolder() : path_(TempFolder()) {}
    ~CBenchFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

void BM_ScanDescriptors(benchmark::State& state) {
    CBenchFolder home;
    for (int i = 0; i < 5000; ++i) {
        const fs::path folder = home.Path() / "update" / Format("set%02d", i % 50);
        fs::create_directories(folder);
        std::ofstream(folder / Format("bench_%04d.mxi", i)) << Descriptor(i, 30);
    }
    CDescriptorCatalogue catalogue;
    catalogue.SetFolders(SDescriptorFolders{home.Path(), {}, {}, false});
    for (auto _ : state)
        catalogue.Scan();
    state.counters["files"] = 5000;
}

void BM_ReadFirst512BytesOfEach(benchmark::State& state) {
    CBenchFolder home;
    std::vector<fs::path> files;
    for (int i = 0; i < 5000; ++i) {
        const fs::path folder = home.Path() / "update" / Format("set%02d", i % 50);
        fs::create_directories(folder);
        files.push_back(folder / Format("bench_%04d.mxi", i));
        std::ofstream(files.back()) << Descriptor(i, 30);
    }
    char buffer[512];
    for (auto _ : state) {
        // What a scan cannot avoid: walking the folders and opening and reading every file.
        std::size_t total = 0;
        for (const auto& entry : fs::recursive_directory_iterator(home.Path() / "update")) {
            if (!entry.is_regular_file())
                continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY);
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            total += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_ReadSixtyParametersPaced9600(benchmark::State& state) {
    CBenchFolder home;
    fs::create_directories(home.Path() / "update" / "bench");
    const fs::path file = home.Path() / "update" / "bench" / "bench60.mxi";
    std::ofstream(file) << Descriptor(1, 60);

    SSimConfig config;
    LoadDescriptorParams(file, config);
    config.firmwareVersion = 0x1001;
    config.hardwareVersion = 0x2900;  // type number 0x29 = 41
    config.guardTimeMs = 100;
    config.replyLatency = std::chrono::milliseconds(2);
    auto modem = std::make_shared<CSimModem>(config);
    CPtyServer server(modem);
    server.Start();

    CRadio radio;
    radio.SetPortName(server.SlavePath());
    radio.SetBaudRate(9600);
    radio.SetGuardTimes(100, 100, '+');
    CAdvancedConfigure tab(radio, nullptr);
    tab.SetFolders(SDescriptorFolders{home.Path(), {}, {}, false});
    tab.InitTab();
    double limitMs = 0;
    for (auto _ : state) {
        modem->Record().Clear();
        tab.ReadParameters();
        if (tab.ErrorCode() != 0 || tab.Model().Parameters().size() < 60) {
            state.SkipWithError(("read failed: " + tab.Help().Text()).c_str());
            break;
        }
        // The floor: the program's silence before the escape and the modem's guard time
        // after it, the modem's bytes at 10 bits each, and its latency before each reply.
        const auto sent = modem->Record().Sent().size();
        const auto replies = modem->Record().EventCount(SimEventKind::AtCommand) +
                             modem->Record().EventCount(SimEventKind::EscapeAccepted);
        limitMs = (100 + 10) + 100 + sent * 10.0 * 1000.0 / 9600.0 + replies * 2.0;
    }
    state.counters["floor_ms"] = limitMs;
}

BENCHMARK(BM_ScanDescriptors)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadFirst512BytesOfEach)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadSixtyParametersPaced9600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
