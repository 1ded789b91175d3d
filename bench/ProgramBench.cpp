// FlashProgram::ProgramModem writing 64 KiB into the simulated bootloader on a pty, paced
// at 115200 baud both ways, against the line time of the bytes exchanged.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "firmware/FlashProgram.h"
#include "sim/LineRate.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"

namespace {

constexpr std::size_t kImageBytes = 64 * 1024;
constexpr std::uint16_t kPage = 128;
constexpr std::uint32_t kProgrammingBaud = 115200;

double Seconds(SimDuration d) {
    return std::chrono::duration<double>(d).count();
}

// A binary firmware file (the ".ebin" reader loads it at address 0).
std::filesystem::path WriteImage(const std::filesystem::path& folder) {
    std::mt19937 random(64);
    std::vector<char> image(kImageBytes);
    for (char& c : image)
        c = static_cast<char>(random());
    const std::filesystem::path path = folder / "image.ebin";
    std::ofstream(path, std::ios::binary).write(image.data(), static_cast<long>(image.size()));
    return path;
}

void BM_Program64KiBPaced115200(benchmark::State& state) {
    char pattern[] = "/tmp/korvane-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    const std::filesystem::path file = WriteImage(folder);
    double phaseSum = 0, limitSum = 0;
    for (auto _ : state) {
        SSimConfig config;
        config.guardTimeMs = 50;
        config.pacing = true;
        config.replyLatency = std::chrono::milliseconds(state.range(0));
        config.boot.crcMode = true;  // 16-bit page numbers: 512 pages
        config.boot.pageSize = kPage;
        auto modem = std::make_shared<CSimModem>(config);
        CPtyServer server(modem);
        if (server.Start()) {
            state.SkipWithError("no pty");
            break;
        }
        CRadio caller;
        caller.SetPortName(server.SlavePath());
        caller.SetBaudRate(9600);
        if (!caller.Open()) {
            state.SkipWithError("cannot open the pty");
            break;
        }
        caller.SetGuardTimes(100, 50, '+');
        FlashProgram program;
        program.AttachRadio(caller);

        const auto start = SimClock::now();
        const int result = program.ProgramModem(file, "240", false, kPage);
        const auto end = SimClock::now();
        if (result != kFlashOk || modem->FlashPages().size() != kImageBytes / kPage) {
            state.SkipWithError("programming failed");
            break;
        }

        // The page phase: from the host's "I", the first byte after the switch to 115200,
        // to the modem's answer to "C". Every byte in it, either way, takes 10 bit times.
        const CSimRecord& record = modem->Record();
        const std::vector<SSimEvent> steps = record.Events(SimEventKind::BootCommand);
        SimTime switched{};
        for (const SSimEvent& e : steps)
            if (e.text == "rate")
                switched = e.time;
        const std::vector<STimedByte> received = record.Received();
        const std::vector<STimedByte> sent = record.Sent();
        auto first = std::find_if(received.begin(), received.end(),
                                  [&](const STimedByte& b) { return b.time >= switched; });
        if (first == received.end() || sent.empty()) {
            state.SkipWithError("no page phase in the record");
            break;
        }
        const SimTime phaseStart = first->time;
        const auto bytesIn = static_cast<double>(received.end() - first);
        const auto bytesOut = static_cast<double>(std::count_if(
            sent.begin(), sent.end(), [&](const STimedByte& b) { return b.time > phaseStart; }));
        const double charTime = Seconds(CharacterTime(kProgrammingBaud, 10.0));
        const double phase = Seconds(sent.back().time - phaseStart);
        const double limit = (bytesIn + bytesOut) * charTime;
        state.SetIterationTime(phase);
        phaseSum += phase;
        limitSum += limit;
        state.counters["bytes_in"] = bytesIn;
        state.counters["bytes_out"] = bytesOut;
        state.counters["line_limit_s"] = limit;
        // Each answer of the modem waits its reply latency first.
        const auto replies =
            static_cast<double>(std::count_if(steps.begin(), steps.end(), [&](const SSimEvent& e) {
                return e.time >= phaseStart && !e.reply.empty();
            }));
        state.counters["limit_with_latency_s"] =
            limit + replies * static_cast<double>(state.range(0)) / 1000.0;
        state.counters["whole_run_s"] = Seconds(end - start);
        caller.Close();
        server.Stop();
    }
    if (limitSum > 0)
        state.counters["phase_over_limit"] = phaseSum / limitSum;
    std::filesystem::remove_all(folder);
}

// Reply latency of the modem in ms: 0 (the line alone) and the simulator's default 3.
BENCHMARK(BM_Program64KiBPaced115200)
    ->Arg(0)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
