// Round trip of one byte through CCommPort on a pty whose other side echoes it at once:
// what the port layer adds to every exchange with a modem.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "serial/CommPort.h"

namespace {

// The pty's master side runs in raw mode, and a thread writes straight back whatever arrives, so
// the port under test opens the slave path and each byte returns at once.
class CEchoPty {
  public:
    CEchoPty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        // Raw mode turns off the tty layer's own echo and line buffering; without it the single
        // byte would wait for a line end.
        termios tio{};
        ::tcgetattr(master_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
        char name[128];
        ::ptsname_r(master_, name, sizeof name);
        path_ = name;
        thread_ = std::thread([this] {
            char b[64];
            while (!quit_) {
                pollfd p{master_, POLLIN, 0};
                // The 50 ms poll time-out bounds how long the thread takes to notice quit_, and so
                // how long the destructor's join waits.
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                ssize_t n = ::read(master_, b, sizeof b);
                if (n > 0 && ::write(master_, b, static_cast<std::size_t>(n)) < 0)
                    break;
            }
        });
    }
    // quit_ is set before the join, and the master is closed only after the thread can no longer
    // read from it.
    ~CEchoPty() {
        quit_ = true;
        thread_.join();
        ::close(master_);
    }
    const std::string& Path() const { return path_; }

  private:
    int master_;
    std::string path_;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

void BM_PortRoundTrip(benchmark::State& state) {
    CEchoPty echo;
    CCommPort port;
    if (!port.Open(echo.Path(), SPortSettings{})) {
        state.SkipWithError("cannot open the pty");
        return;
    }
    port.SetTimeout(1000);
    std::uint8_t out = 'U', in = 0;
    std::uint32_t n = 0;
    for (auto _ : state) {
        // With a 1000 ms time-out a lost echo ends the read with n below 1, which skips the run.
        port.Write(1, &out, true, &n);
        port.Read(1, &in, &n);
        if (n != 1)
            state.SkipWithError("no echo");
    }
}
// Fifteen repetitions, reported only as mean, median and spread.
BENCHMARK(BM_PortRoundTrip)->UseRealTime()->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace
