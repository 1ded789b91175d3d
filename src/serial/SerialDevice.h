// The device-backend seam under CCommPort: a real tty, or a simulated modem in this process.
// All calls are non-blocking except the waits, which also return as soon as one of the
// given wake events is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <system_error>

#include "serial/PortSettings.h"

class CPollEvent;

// Modem status bits as the port reports them.
enum ModemStatus : unsigned {
    kStatusCts = 0x10,
    kStatusDsr = 0x20,
    kStatusRing = 0x40,
    kStatusCd = 0x80
};

enum class WaitResult { Ready, Woken, TimedOut, Failed };

class CSerialDevice {
  public:
    virtual ~CSerialDevice() = default;

    virtual std::error_code Open(const std::string& path) = 0;
    virtual std::error_code Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::error_code Configure(const SPortSettings& settings) = 0;

    // Bytes moved, 0 when none can move now, or a negative errno.
    virtual long ReadSome(std::uint8_t* buffer, std::size_t count) = 0;
    virtual long WriteSome(const std::uint8_t* bytes, std::size_t count) = 0;

    virtual WaitResult WaitReadable(int timeoutMs,
                                    std::initializer_list<const CPollEvent*> wake) = 0;
    virtual WaitResult WaitWritable(int timeoutMs,
                                    std::initializer_list<const CPollEvent*> wake) = 0;

    virtual std::size_t BytesWaiting() = 0;
    // Bytes written but not yet on the line; 0 where the device cannot tell.
    virtual std::size_t BytesToTransmit() { return 0; }
    virtual std::error_code Flush(bool receive, bool transmit) = 0;
    virtual std::error_code SetBreak(bool on) = 0;
    virtual void SetRts(bool active) = 0;
    virtual void SetDtr(bool active) = 0;
    // Modem status bits; lines the device cannot report read as inactive.
    virtual std::error_code GetModemStatus(unsigned& status) = 0;
};
