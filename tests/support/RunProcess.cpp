// fork/exec with both output streams captured through files.
#include "support/RunProcess.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include "support/TempFolder.h"

// Waits on a process descriptor, which poll reports readable once the process has ended; the
// process is not reaped, so the caller's waitpid still gets its status. With no descriptor it
// returns true at once, and the caller then waits without a bound.
bool EndsWithin(pid_t pid, std::chrono::seconds bound) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true;  // no process descriptor: the caller waits without a bound
    pollfd ended{fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int ready = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // After an EINTR, each retry polls only for the time left. The wait is clamped at 0, so a
        // passed deadline polls once without waiting. A 0 from poll means time ran out and -1 an
        // error; both give false.
        ready = ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    return ready > 0;
}

int StopChild(pid_t pid, int signal) {
    ::kill(pid, signal);
    constexpr std::chrono::seconds kBound(20);
    // A SIGKILL needs no bounded wait. For any other signal, a child still running after 20 s is
    // killed, so the waitpid below cannot hang.
    if (signal != SIGKILL && !EndsWithin(pid, kBound)) {
        ADD_FAILURE() << "a child still ran " << kBound.count() << " s after signal " << signal
                      << "; killed";
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    const pid_t waited = ::waitpid(pid, &status, 0);
    return waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env,
                          std::chrono::seconds bound) {
    CTempFolder capture;
    const std::string outPath = (capture / "out").string();
    const std::string errPath = (capture / "err").string();

    pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [key, value] : env)
            ::setenv(key.c_str(), value.c_str(), 1);
        // Output is redirected in the child before exec, so the program inherits the files. Exit
        // 126 marks a failed redirect, and 127 from ExecProgram a failed exec.
        if (!::freopen(outPath.c_str(), "w", stdout) || !::freopen(errPath.c_str(), "w", stderr))
            ::_exit(126);
        ExecProgram(program, args);
    }
    SProcessResult result;
    // When fork failed, pid is negative: nothing is waited for and exitStatus stays -1. A killed
    // child does not exit normally, so it also gives -1.
    if (pid > 0 && !EndsWithin(pid, bound)) {
        ADD_FAILURE() << program << " still ran after " << bound.count() << " s; killed";
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    // The files are read only after waitpid has reaped the child, so all it wrote is in them.
    result.out = capture.ReadFile("out");
    result.err = capture.ReadFile("err");
    return result;
}

void ExecProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // argv[0] is the program path. The pointers stay valid because program and args outlive the
    // execv call, and execv needs the closing nullptr.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}
