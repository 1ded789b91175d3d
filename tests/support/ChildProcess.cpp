// Background child process.
#include "support/ChildProcess.h"

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& args) {
    pid_ = ::fork();
    if (pid_ == 0) {
        // Its output would mix with the test's: the test looks at files instead.
        if (!::freopen("/dev/null", "w", stdout))
            ::_exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

CChildProcess::~CChildProcess() {
    Stop(SIGTERM);
}

int CChildProcess::Stop(int signal) {
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
