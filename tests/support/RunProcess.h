// Runs a program to its end and collects its exit status, stdout and stderr.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

struct SProcessResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// env entries are added to (or replace those of) the test's own environment. A program still
// running after the bound is killed, and the test fails saying so: a run that hangs fails
// well before the test time-out.
SProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          std::chrono::seconds bound = std::chrono::seconds(60));

// Waits for a child of the test to end (it stays a zombie for waitpid); false when it still
// runs after the bound.
bool EndsWithin(pid_t pid, std::chrono::seconds bound);

// Sends the signal to a child of the test and waits for its end, at most 20 s before it is
// killed and the test fails; its exit status, or -1.
int StopChild(pid_t pid, int signal);

// In a forked child: replaces it with the program, or ends it with 127.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args);
