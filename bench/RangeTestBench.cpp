// Loop-back range test runs against the simulated modem and its far end on a pty: packets
// per second without pacing (what the program and the port layer cost), and at 115200 baud
// with the simulator pacing its output, against the line time of the packets exchanged.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "modem/Radio.h"
#include "rangetest/RangeStats.h"
#include "rangetest/RangeTest.h"
#include "rangetest/TransmitData.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"

namespace {

class CEndWait : public CRangeTestView {
  public:
    void AppendOutput(const std::string&, Colour) override {}
    void ClearOutput() override {}
    void ShowReceivePage() override {}
    void ShowMessage(const std::string& text, const std::string&) override { message = text; }
    void ShowNotice(const std::string&) override {}
    void RunEnded() override {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(mutex_);
        const bool ended =
            changed_.wait_for(lock, std::chrono::minutes(5), [this] { return ended_; });
        ended_ = false;
        return ended;
    }
    std::string message;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

constexpr std::uint32_t kPackets = 200;
constexpr std::size_t kPacketLength = 32;

void RunLoopBack(benchmark::State& state, bool paced, std::uint32_t baud, std::uint64_t rateIndex) {
    SSimConfig config;
    config.pacing = paced;
    config.replyLatency = std::chrono::milliseconds(0);
    config.rateIndex = rateIndex;
    auto modem = std::make_shared<CSimModem>(config);
    SSimLinkConfig link;
    link.packetLength = kPacketLength;
    modem->SetRemoteLink(std::make_shared<CSimRemoteLink>(link));
    CPtyServer server(modem);
    if (server.Start()) {
        state.SkipWithError("cannot start the simulator");
        return;
    }
    CRadio radio;
    radio.SetPortName(server.SlavePath());
    radio.SetBaudRate(baud);
    CRangeStats stats;
    CEndWait view;
    CRangeTest test(radio, stats);
    test.SetView(&view);
    SRangeSettings settings;
    settings.stopAtOn = true;
    settings.stopAt = kPackets;
    SRangePacket packet;
    packet.text = CreatePacketData(kPacketLength);

    double seconds = 0;
    std::uint64_t good = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        test.Start(settings, packet);
        if (!view.Wait()) {
            state.SkipWithError("the run did not end");
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
        good += stats.Display().good;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["packets_per_s"] = runs * kPackets / seconds;
    state.counters["good_share"] = static_cast<double>(good) / (runs * kPackets);
    if (paced) {
        // 10 bits a character (8N1). A real line carries the packet out and back; a pty
        // carries the host's write at once, so only the echo takes its line time here.
        const double echoSeconds = kPacketLength * 10.0 / baud;
        const double rate = runs * kPackets / seconds;
        state.counters["line_limit_per_s"] = 1.0 / (2.0 * echoSeconds);
        state.counters["echo_limit_per_s"] = 1.0 / echoSeconds;
        state.counters["of_echo_limit"] = rate * echoSeconds;
    }
}

void BM_RangeLoopBackUnpaced(benchmark::State& state) {
    RunLoopBack(state, false, 9600, 3);
}
BENCHMARK(BM_RangeLoopBackUnpaced)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_RangeLoopBackAt115200(benchmark::State& state) {
    RunLoopBack(state, true, 115200, 7);
}
BENCHMARK(BM_RangeLoopBackAt115200)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
