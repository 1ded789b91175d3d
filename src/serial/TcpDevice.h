// Serial device backend for a port served over TCP ("tcp:HOST:PORT"), as a redirected
// COM port reaches an Ethernet board's serial service: the bytes of the line, nothing else.
#pragma once

#include <string>

#include "serial/SerialDevice.h"

// The prefix of port names served over TCP.
inline constexpr const char* kTcpPortPrefix = "tcp:";

// Host and service port of "tcp:HOST:PORT" ("tcp:[::1]:PORT" for an IPv6 literal); false
// when the name is not of that form or the port is not 1 to 65535.
bool ParseTcpPortName(const std::string& name, std::string& host, unsigned& port);

class CTcpDevice : public CSerialDevice {
  public:
    // How long a connection attempt may take: the redirector's default connection time-out.
    static constexpr int kConnectTimeoutMs = 7000;

    ~CTcpDevice() override;

    std::error_code Open(const std::string& path) override;
    std::error_code Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    // The line's rate and framing belong to the board's own serial port: nothing to set here.
    std::error_code Configure(const SPortSettings& settings) override;
    long ReadSome(std::uint8_t* buffer, std::size_t count) override;
    long WriteSome(const std::uint8_t* bytes, std::size_t count) override;
    WaitResult WaitReadable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) override;
    WaitResult WaitWritable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) override;
    std::size_t BytesWaiting() override;
    std::size_t BytesToTransmit() override;
    std::error_code Flush(bool receive, bool transmit) override;
    // A raw TCP service carries no break and no modem lines: they read as inactive.
    std::error_code SetBreak(bool on) override;
    void SetRts(bool active) override;
    void SetDtr(bool active) override;
    std::error_code GetModemStatus(unsigned& status) override;

  private:
    WaitResult WaitFor(short events, int timeoutMs, std::initializer_list<const CPollEvent*> wake);

    int fd_ = -1;
};
