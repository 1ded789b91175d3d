// A pseudo-terminal pair for tests: the program opens the slave path like a serial port,
// the test plays the device on the master side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPtyPair {
  public:
    CPtyPair();
    ~CPtyPair();
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }

    void Write(const std::string& bytes);
    void Write(const std::vector<std::uint8_t>& bytes);
    // Reads until count bytes arrived or timeoutMs passed.
    std::vector<std::uint8_t> Read(std::size_t count, int timeoutMs);
    // Closes the master: the device goes away.
    void CloseMaster();

  private:
    int master_ = -1;
    std::string slavePath_;
};
