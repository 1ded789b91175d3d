// Background child process.
#include "support/ChildProcess.h"

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/RunProcess.h"

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& args) {
    pid_ = ::fork();
    if (pid_ == 0) {
        // Its output would mix with the test's: the test looks at files instead.
        if (!::freopen("/dev/null", "w", stdout))
            ::_exit(126);
        ExecProgram(program, args);
    }
}

CChildProcess::~CChildProcess() {
    Stop(SIGTERM);
}

int CChildProcess::Stop(int signal) {
    if (pid_ <= 0)
        return -1;
    const int status = StopChild(pid_, signal);
    pid_ = -1;
    return status;
}
