// Runs korvane-modemsim in the background for a test: reads the lines it prints, signals it,
// stops it with SIGTERM and reports its exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CModemSimProcess {
  public:
    explicit CModemSimProcess(const std::vector<std::string>& args);
    // Stops the tool if the test did not.
    ~CModemSimProcess();
    CModemSimProcess(const CModemSimProcess&) = delete;
    CModemSimProcess& operator=(const CModemSimProcess&) = delete;

    // The next line on its stdout without the newline; empty on a time-out or early exit.
    std::string ReadLine(int timeoutMs) { return ReadFrom(out_, timeoutMs); }
    // The same for stderr.
    std::string ReadErrorLine(int timeoutMs) { return ReadFrom(err_, timeoutMs); }
    bool Signal(int signal);
    // SIGTERM, then its exit status (-1 when it did not exit normally).
    int Stop();

  private:
    static std::string ReadFrom(int fd, int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};
