// Terminal benchmarks, timed end to end in one process with the real windows on Qt's
// offscreen platform:
//  - a 921,600-baud stream (92,160 bytes/s of text lines) arriving paced on a pty for a
//    while: the CPU share of the window's thread and the display backlog over time;
//  - XMODEM-CRC send of 1 MiB to lrzsz's rx -c over two linked ptys, against lrzsz's own sx
//    sending the same file to the same receiver.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/QtHost.h"
#include "firmware/FileTx.h"
#include "modem/Radio.h"
#include "sim/LineRate.h"
#include "terminal/RichEditCtrlEx.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalDlg.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// This counts only the calling thread's CPU time; called from the window thread, it leaves out the
// feeder thread's work.
double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the event loop until done() or the time-out; false on time-out.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    // Events are handled for up to 5 ms per round, with a 1 ms sleep when still not done; the
    // time-out is checked only at the top of each round.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The parent returns without waiting; a child whose execv fails exits with 127, and a failed fork
// returns -1.
pid_t Spawn(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// A child that ended by a signal, such as the SIGTERM sent to socat, gives -1.
int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two ptys joined like a null-modem cable by socat.
class CLinkedPtys {
  public:
    // name: links of its own, so that a pair never finds the last one's links.
    CLinkedPtys(const fs::path& folder, const std::string& name)
        : a_(folder / (name + "-a")), b_(folder / (name + "-b")) {
        // Waits up to 10 s for both links to appear and goes on even if they never do.
        pid_ = Spawn({"/usr/bin/socat", "pty,raw,echo=0,link=" + a_.string(),
                      "pty,raw,echo=0,link=" + b_.string()});
        RunUntil([this] { return fs::exists(a_) && fs::exists(b_); }, 10000);
    }
    ~CLinkedPtys() {
        ::kill(pid_, SIGTERM);
        Wait(pid_);
    }
    std::string A() const { return a_.string(); }
    std::string B() const { return b_.string(); }

  private:
    fs::path a_;
    fs::path b_;
    pid_t pid_;
};

// Members are built in declaration order, so the radio exists before the terminal that refers to
// it, and the terminal before the window.
struct STab {
    CRadio radio;
    CTerminal terminal{radio};
    CTerminalDlg window{terminal};

    explicit STab(const std::string& port) {
        radio.SetPortName(port);
        SPortSettings settings;
        settings.baudRate = 921600;
        radio.SetPortSettings(settings);
        window.resize(900, 600);
        window.show();
        window.SetActive(true);
    }
    // The window is made inactive before the members are destroyed.
    ~STab() { window.SetActive(false); }
};

void StreamBenchmark(int seconds) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    char name[128];
    ::ptsname_r(master, name, sizeof name);
    STab tab(name);
    if (!tab.terminal.PortOpen()) {
        std::printf("stream: the pty did not open\n");
        return;
    }

    // A line of 64 characters and CR, sent at the line rate of 921,600 baud 8N1.
    SPortSettings framing;
    framing.baudRate = 921600;
    // At 10 bits a character, 921,600 baud gives about 10.85 µs a byte, i.e. 92,160 bytes a
    // second.
    const SimDuration perByte = CharacterTime(921600, BitsPerCharacter(framing));
    std::string line;
    // The characters run '0'..'Z' ('0' + 42) and then wrap, e.g. i = 43 gives '0' again.
    for (int i = 0; i < 64; ++i)
        line += static_cast<char>('0' + i % 43);
    line += '\r';
    std::atomic<bool> quit{false};
    std::atomic<long long> sent{0};
    const Clock::time_point start = Clock::now();
    // The feeder sends what the line rate allows since start, minus what was already sent; `at`
    // carries the position within the line across chunks, so lines stay whole.
    std::thread feeder([&] {
        std::size_t at = 0;
        std::string chunk;
        while (!quit) {
            // After 1 s, for example, due is 92,160; with the 1 ms sleep, each chunk is about 92
            // bytes.
            const auto due = static_cast<long long>((Clock::now() - start) / perByte);
            chunk.clear();
            for (long long n = sent; n < due; ++n) {
                chunk += line[at];
                at = (at + 1) % line.size();
            }
            if (!chunk.empty() && ::write(master, chunk.data(), chunk.size()) > 0)
                sent += static_cast<long long>(chunk.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // The CPU time is taken on this thread, which also runs the event loop that draws the window.
    const double cpuStart = ThreadCpuSeconds();
    std::size_t maxBacklog = 0;
    std::vector<std::size_t> backlogs;
    for (int s = 1; s <= seconds; ++s) {
        RunUntil([&] { return SecondsSince(start) >= s; }, 2000 * s);
        // The backlog is the bytes the terminal holds but has not shown, plus the bytes written
        // that it has not yet counted.
        const std::size_t backlog = tab.terminal.PendingBytes() +
                                    static_cast<std::size_t>(sent.load() - tab.terminal.RxCount());
        backlogs.push_back(backlog);
        maxBacklog = std::max(maxBacklog, backlog);
    }
    const double cpu = ThreadCpuSeconds() - cpuStart;
    const double wall = SecondsSince(start);
    quit = true;
    feeder.join();
    // After the feeder stops, waits up to 10 s for every byte to be counted and shown, so "all
    // counted" and the pane sizes reflect the whole stream.
    RunUntil(
        [&] { return tab.terminal.RxCount() >= sent.load() && tab.terminal.PendingBytes() == 0; },
        10000);
    std::printf("stream 921600 baud: %lld bytes in %.1f s (%.0f bytes/s), all counted: %s\n",
                sent.load(), wall, static_cast<double>(sent.load()) / wall,
                tab.terminal.RxCount() == sent.load() ? "yes" : "no");
    std::printf("  window thread CPU: %.1f %% of a core (goal < 25 %%)\n", 100.0 * cpu / wall);
    std::printf("  backlog (not yet shown) per second:");
    for (std::size_t b : backlogs)
        std::printf(" %zu", b);
    std::printf("\n  max backlog %zu bytes; text pane %d lines, hex pane %d lines\n", maxBacklog,
                tab.window.TextPane()->blockCount(), tab.window.HexPane()->blockCount());
    tab.window.SetActive(false);
    ::close(master);
}

// Times from just before rx starts until it exits; the old received.bin is deleted first, so
// same() checks only this run's output.
double RxSeconds(const fs::path& folder, const std::string& receiverPty,
                 const std::function<void()>& send, bool startWhileSending, bool& ok) {
    fs::remove(folder / "received.bin");
    const Clock::time_point start = Clock::now();
    pid_t rx = -1;
    auto startRx = [&] {
        // The shell gives rx the pty as both stdin and stdout, which is how the XMODEM exchange
        // reaches it.
        rx = Spawn({"/bin/sh", "-c",
                    "cd '" + folder.string() + "' && exec /usr/bin/rx -q -c -b received.bin < '" +
                        receiverPty + "' > '" + receiverPty + "' 2>/dev/null"});
    };
    // Korvane's transfer runs the event loop while it listens: the receiver starts then, so
    // that its first "C" is not lost. sx is started after rx and waits for it.
    if (startWhileSending)
        QTimer::singleShot(0, startRx);
    else
        startRx();
    send();
    // If the queued start never ran, because send returned without running the event loop, rx is
    // started now so that Wait has a process.
    if (rx < 0)
        startRx();
    ok = Wait(rx) == 0;
    return SecondsSince(start);
}

void XmodemBenchmark() {
    char pattern[] = "/tmp/korvane-bench-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    // The pattern is the low byte of i*131 + (i>>9), e.g. i = 1 gives 131 and i = 512 gives 67,073
    // mod 256 = 1, so blocks differ from one another.
    std::vector<std::uint8_t> data(1024 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    const fs::path file = folder / "image.bin";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    auto same = [&] {
        std::ifstream in(folder / "received.bin", std::ios::binary);
        std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        // A received file may be longer than the data, as XMODEM pads its last block; only the
        // prefix is compared.
        return got.size() >= data.size() && std::equal(data.begin(), data.end(), got.begin());
    };

    const double mib = static_cast<double>(data.size()) / (1024.0 * 1024.0);
    {
        CLinkedPtys link(folder, "sx");
        bool ok = false;
        const double t = RxSeconds(
            folder, link.B(),
            [&] {
                Wait(Spawn({"/bin/sh", "-c",
                            "exec /usr/bin/sx -q '" + file.string() + "' < '" + link.A() + "' > '" +
                                link.A() + "' 2>/dev/null"}));
            },
            false, ok);
        std::printf("xmodem 1 MiB, lrzsz sx -> rx -c: %.2f s, %.0f KiB/s, %s\n", t, 1024 * mib / t,
                    ok && same() ? "received whole" : "FAILED");
    }
    // Two runs: one with the terminal's view detached, and one with the panes showing every byte.
    for (bool window : {false, true}) {
        CLinkedPtys link(folder, window ? "window" : "plain");
        STab tab(link.A());
        if (!window)
            tab.terminal.SetView(nullptr);
        CFileTx* tx = new CFileTx(tab.terminal, &tab.window);
        tx->SetFile(QString::fromStdString(file.string()));
        // The block size is set through the dialog's field named txDataSize, as a user would type
        // it.
        tx->findChild<QLineEdit*>(QStringLiteral("txDataSize"))->setText(QStringLiteral("128"));
        bool ok = false;
        const double t = RxSeconds(
            folder, link.B(),
            [&] { tx->findChild<QPushButton*>(QStringLiteral("sendButton"))->click(); }, true, ok);
        std::printf("xmodem 1 MiB, Korvane -> rx -c (%s): %.2f s, %.0f KiB/s, %s\n",
                    window ? "panes showing every byte" : "without panes", t, 1024 * mib / t,
                    ok && same() ? "received whole" : "FAILED");
        // The view is put back before the tab is destroyed.
        if (!window)
            tab.terminal.SetView(&tab.window);
    }
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Line buffering makes each result appear as soon as it is printed, even when stdout is a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    CQtHost host;
    CHostScope scope(host);
    // A count of 0, or a non-numeric argument, takes no per-second samples.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    StreamBenchmark(seconds);
    XmodemBenchmark();
    return 0;
}
