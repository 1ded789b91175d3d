// One QueryCommand round trip against the simulated modem on a pty: the host's own overhead
// (no pacing, no reply latency), and a paced exchange at 9600 baud against its line-time limit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "modem/Radio.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"

namespace {

constexpr std::uint32_t kBaud = 9600;
constexpr int kLatencyMs = 2;

void RunQueries(benchmark::State& state, bool pacing, int latencyMs) {
    SSimConfig config;
    config.guardTimeMs = 20;
    config.pacing = pacing;
    config.replyLatency = std::chrono::milliseconds(latencyMs);
    auto modem = std::make_shared<CSimModem>(config);
    CPtyServer server(modem);
    if (server.Start()) {
        state.SkipWithError("no pty");
        return;
    }
    CRadio radio;
    radio.SetPortName(server.SlavePath());
    radio.SetBaudRate(kBaud);
    if (!radio.Open()) {
        state.SkipWithError("cannot open the pty");
        return;
    }
    radio.SetGuardTimes(20, 20, '+');
    if (!radio.EnterCommandMode(false)) {
        state.SkipWithError("no command mode");
        return;
    }
    std::string reply;
    for (auto _ : state) {
        if (!radio.QueryCommand("ATVR\r", reply) || reply != "10A5")
            state.SkipWithError("bad reply");
    }
    // The simulator paces what the modem sends: the reply line "10A5\r" at 10 bits a byte.
    const double replyBytes = static_cast<double>(reply.size() + 1);
    state.counters["line_limit_us"] =
        pacing ? (replyBytes * 10.0 / kBaud * 1e6 + latencyMs * 1000.0) : 0.0;
    radio.ExitCommandMode();
    radio.Close();
}

void BM_QueryOverhead(benchmark::State& state) {
    RunQueries(state, false, 0);
}
void BM_QueryPaced9600(benchmark::State& state) {
    RunQueries(state, true, kLatencyMs);
}

BENCHMARK(BM_QueryOverhead)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_QueryPaced9600)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
