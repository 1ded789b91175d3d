// A program started in the background for a test (such as the simulated modem tool) and
// stopped with SIGTERM when the test ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CChildProcess {
  public:
    CChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Sends the signal and waits for the end; the exit status, or -1.
    int Stop(int signal);
    void Kill() { Stop(9); }
    bool Running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};
