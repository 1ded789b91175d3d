// Serial device backend for POSIX ttys (real ports, USB adapters, pseudo-terminals).
#pragma once

#include "serial/SerialDevice.h"

class CTermiosDevice : public CSerialDevice {
  public:
    ~CTermiosDevice() override;

    std::error_code Open(const std::string& path) override;
    std::error_code Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    std::error_code Configure(const SPortSettings& settings) override;
    long ReadSome(std::uint8_t* buffer, std::size_t count) override;
    long WriteSome(const std::uint8_t* bytes, std::size_t count) override;
    WaitResult WaitReadable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) override;
    WaitResult WaitWritable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) override;
    std::size_t BytesWaiting() override;
    std::size_t BytesToTransmit() override;
    std::error_code Flush(bool receive, bool transmit) override;
    std::error_code SetBreak(bool on) override;
    void SetRts(bool active) override;
    void SetDtr(bool active) override;
    std::error_code GetModemStatus(unsigned& status) override;

  private:
    WaitResult WaitFor(short events, int timeoutMs, std::initializer_list<const CPollEvent*> wake);
    void SetLine(int line, bool active);

    int fd_ = -1;
};

// Sets a baud rate that has no termios constant (termios2); false when the driver refuses.
bool SetArbitraryBaudRate(int fd, unsigned baud);
