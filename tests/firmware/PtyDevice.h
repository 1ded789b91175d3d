// A device played on the master side of a pseudo-terminal, byte by byte on its own thread.
// It hears only what the program sends at the device's line rate: bytes sent while the
// program's port runs at another rate count as noise, as they would on a real UART.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/PtyPair.h"

class CPtyDevice {
  public:
    explicit CPtyDevice(std::uint32_t lineRate);
    virtual ~CPtyDevice();
    CPtyDevice(const CPtyDevice&) = delete;
    CPtyDevice& operator=(const CPtyDevice&) = delete;

    const std::string& SlavePath() const { return pty_.SlavePath(); }
    std::size_t NoiseBytes();
    std::size_t BytesReceived();  // at any rate
    std::uint32_t LineRate();

  protected:
    // Derived classes start the thread when they are set up and stop it in their destructor.
    void Start();
    void Stop();
    // Called on the device thread with mutex_ held.
    virtual void OnByte(std::uint8_t byte) = 0;
    virtual void OnIdle() {}

    void Send(const std::string& bytes);
    void Send(const std::vector<std::uint8_t>& bytes);
    void SetLineRate(std::uint32_t baud) { lineRate_ = baud; }
    int MasterFd() const { return pty_.MasterFd(); }

    std::mutex mutex_;

  private:
    void Body();
    std::uint32_t HostRate() const;

    CPtyPair pty_;
    int slave_ = -1;
    std::uint32_t lineRate_;
    std::size_t noise_ = 0;
    std::size_t received_ = 0;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// The rate a termios speed stands for (0 when unknown).
std::uint32_t BaudOfSpeed(unsigned speed);
