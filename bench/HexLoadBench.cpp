// Loading a 1 MiB Intel hex file: our reader in a process of its own against srec_cat
// converting the same file to binary, both as whole processes, with their ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "firmware/FlashPage.h"
#include "firmware/OpenFirmwareFile.h"

namespace {

constexpr std::size_t kImageBytes = 1024 * 1024;
constexpr const char* kSrecCat = "/usr/bin/srec_cat";

// Runs a program with its output discarded; true when it exits with 0.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A folder with a 1 MiB random image as binary and as Intel hex (made by srec_cat).
struct SFiles {
    std::filesystem::path folder;
    std::string hex;
    std::string binOut;
    bool ok = false;

    SFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            return;
        folder = pattern;
        const std::string bin = (folder / "image.bin").string();
        hex = (folder / "image.hex").string();
        binOut = (folder / "out.bin").string();
        std::mt19937 generator(1);
        std::string bytes(kImageBytes, '\0');
        for (char& c : bytes)
            c = static_cast<char>(generator());
        std::ofstream(bin, std::ios::binary) << bytes;
        ok = Run({kSrecCat, bin, "-binary", "-o", hex, "-intel"});
    }
    ~SFiles() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

SFiles& Files() {
    static SFiles files;
    return files;
}

double MillisecondsOf(const std::vector<std::string>& args, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = Run(args) && ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Both processes in turn on every iteration; the time reported is ours.
void BM_HexLoadAgainstSrecCat(benchmark::State& state) {
    SFiles& files = Files();
    if (!files.ok) {
        state.SkipWithError("srec_cat could not make the hex file");
        return;
    }
    double ours = 0;
    double theirs = 0;
    bool ok = true;
    for (auto _ : state) {
        const double a = MillisecondsOf({KORVANE_HEXLOAD, files.hex, "128"}, ok);
        const double b =
            MillisecondsOf({kSrecCat, files.hex, "-intel", "-o", files.binOut, "-binary"}, ok);
        ours += a;
        theirs += b;
        state.SetIterationTime(a / 1000.0);
    }
    if (!ok)
        state.SkipWithError("a process failed");
    state.counters["korvane_ms"] = ours / static_cast<double>(state.iterations());
    state.counters["srec_cat_ms"] = theirs / static_cast<double>(state.iterations());
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_HexLoadAgainstSrecCat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The reader alone, in this process.
void BM_HexLoadInProcess(benchmark::State& state) {
    SFiles& files = Files();
    if (!files.ok) {
        state.SkipWithError("srec_cat could not make the hex file");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<CFirmwareFile> reader = OpenFirmwareFile(files.hex, false);
        CFlashPage image;
        if (!reader || !image.LoadImage(*reader))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.PageCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}
BENCHMARK(BM_HexLoadInProcess)->Unit(benchmark::kMillisecond);

}  // namespace
