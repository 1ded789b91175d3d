// A simple host for tests of the simulated modem: a CCommPort that reaches the modem over a
// pseudo-terminal (CPtyServer) or a "sim:" port, with helpers for the AT and API exchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/CommPort.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"

enum class SimTransport { Pty, InProcess };

std::string TransportName(SimTransport transport);

// Generous bound for anything the modem is expected to do.
constexpr int kWaitMs = 5000;
constexpr std::chrono::milliseconds kWait{kWaitMs};

// Makes a modem reachable under a port name for as long as it lives.
class CSimLink {
  public:
    CSimLink(std::shared_ptr<CSimModem> modem, SimTransport transport);
    ~CSimLink();
    CSimLink(const CSimLink&) = delete;
    CSimLink& operator=(const CSimLink&) = delete;

    const std::string& PortName() const { return portName_; }

  private:
    std::unique_ptr<CPtyServer> server_;
    std::string registered_;
    std::string portName_;
};

class CSimHost {
  public:
    bool Open(const std::string& portName, const SPortSettings& settings = {});
    void Close() { port_.Close(); }
    CCommPort& Port() { return port_; }

    void Send(std::string_view bytes);
    void Send(const std::vector<std::uint8_t>& bytes);
    // Up to and including the next CR; whatever arrived when the time-out passed otherwise.
    std::string ReadLine(int timeoutMs = kWaitMs);
    std::vector<std::uint8_t> ReadBytes(std::size_t count, int timeoutMs = kWaitMs);
    // Sends the command with its CR and returns the reply line.
    std::string Command(std::string_view command);
    // Holds the line silent until that long after the last byte sent (or the open).
    void KeepSilence(std::chrono::milliseconds silence);
    // Counts that silence from now instead: a modem that starts up counts its own from then.
    void RestartSilence() { lastSent_ = std::chrono::steady_clock::now(); }
    // Silence of twice the guard time, three command characters, and the reply ("OK\r").
    std::string Escape(std::chrono::milliseconds guardTime, char commandChar = '+');

  private:
    CCommPort port_;
    std::chrono::steady_clock::time_point lastSent_{};
};

// The test's own view of API frames, kept apart from the modem's code.
std::vector<std::uint8_t> MakeApiFrame(const std::vector<std::uint8_t>& data, bool escaped);
// Reads one frame and returns its data; nothing on a time-out. A frame with a bad checksum
// reads as nothing unless checksumOk is given to report it.
std::vector<std::uint8_t> ReadApiFrame(CSimHost& host, bool escaped, bool* checksumOk = nullptr);
