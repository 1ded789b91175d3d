// Runs a program to its end and collects its exit status, stdout and stderr.
#pragma once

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

// In a forked child: replaces it with the program, or ends it with 127.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args);
