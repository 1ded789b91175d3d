// Serves a simulated modem over TCP, as an Ethernet board's serial service does: one
// connection at a time carries the line's bytes both ways; a further connection while one is
// open is closed at once. The modem stays powered between connections.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "serial/PollEvent.h"

class CSimModem;

class CTcpServer {
  public:
    explicit CTcpServer(std::shared_ptr<CSimModem> modem);
    ~CTcpServer();
    CTcpServer(const CTcpServer&) = delete;
    CTcpServer& operator=(const CTcpServer&) = delete;

    // Listens on the address (an IPv4 or IPv6 literal) and port; port 0 takes a free one.
    std::error_code Start(const std::string& host = "127.0.0.1", unsigned port = 0);
    void Stop();
    unsigned Port() const { return port_; }
    // The port name a program opens: "tcp:HOST:PORT".
    std::string PortName() const;
    // Ends the open connection, as a board that loses power or its network would.
    void DropConnection();
    bool HasConnection() const;

  private:
    void Serve();
    void Deliver(const std::uint8_t* bytes, std::size_t count);
    void CloseClient();
    // Hands what the connection holds now to the modem; false when nothing came (the
    // connection is closed when it ended).
    bool TakeInput(std::uint8_t* buffer, std::size_t size);

    std::shared_ptr<CSimModem> modem_;
    std::string host_;
    unsigned port_ = 0;
    int listener_ = -1;
    int client_ = -1;
    CPollEvent stop_;
    CPollEvent drop_;
    CPollEvent outputReady_;
    mutable std::mutex mutex_;
    std::string output_;
    bool connected_ = false;
    std::thread thread_;
};
