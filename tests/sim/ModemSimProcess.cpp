// Background runs of the simulator tool.
#include "ModemSimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/RunProcess.h"

// Both pipes are close-on-exec, and dup2 onto stdout and stderr drops that flag, so the tool keeps
// only those two. If a pipe fails, pid_, out_ and err_ all stay -1, so reads return empty and Stop
// returns -1.
CModemSimProcess::CModemSimProcess(const std::vector<std::string>& args) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    pid_ = ::fork();
    // The child exits with 127 when execv fails.
    if (pid_ == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(KORVANE_MODEMSIM)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KORVANE_MODEMSIM, argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
}

CModemSimProcess::~CModemSimProcess() {
    Stop();
    for (int fd : {out_, err_})
        if (fd >= 0)
            ::close(fd);
}

std::string CModemSimProcess::ReadFrom(int fd, int timeoutMs) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A poll time-out or interruption loops back and recomputes the time left. Reading one byte at
    // a time consumes nothing past the newline. End of file or an error returns empty, dropping
    // any partial line.
    while (fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
    return {};
}

bool CModemSimProcess::Signal(int signal) {
    return pid_ > 0 && ::kill(pid_, signal) == 0;
}

// Clearing pid_ makes the destructor's later Stop return -1 without signalling a second time.
int CModemSimProcess::Stop() {
    if (pid_ <= 0)
        return -1;
    const int status = StopChild(pid_, SIGTERM);
    pid_ = -1;
    return status;
}
