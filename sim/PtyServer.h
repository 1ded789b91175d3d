// Serves a simulated modem on a pseudo-terminal: programs open the slave path like a serial
// port. The server keeps the slave open itself so that one program after another can connect,
// and tells the modem the baud rate and framing the program set on the slave. A
// pseudo-terminal carries no break and no modem lines.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "serial/PollEvent.h"
#include "serial/PortSettings.h"

class CSimModem;

class CPtyServer {
  public:
    explicit CPtyServer(std::shared_ptr<CSimModem> modem);
    ~CPtyServer();
    CPtyServer(const CPtyServer&) = delete;
    CPtyServer& operator=(const CPtyServer&) = delete;

    // Opens the pseudo-terminal, connects to the modem and starts serving.
    std::error_code Start();
    void Stop();
    const std::string& SlavePath() const { return slavePath_; }

  private:
    void Serve();
    void UpdateHostSettings();
    void Deliver(const std::uint8_t* bytes, std::size_t count);

    std::shared_ptr<CSimModem> modem_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    CPollEvent stop_;
    CPollEvent outputReady_;
    std::mutex outputMutex_;
    std::string output_;
    // What the program last set on the slave side; read as its bytes arrive and in between.
    std::optional<SPortSettings> hostSettings_;
    std::thread thread_;
};
