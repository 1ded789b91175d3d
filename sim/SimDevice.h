// The in-process device backend: a CSerialDevice whose far end is a CSimModem, with RTS,
// DTR and break going to the modem and CTS, DSR and CD coming from it.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "serial/PollEvent.h"
#include "serial/SerialDevice.h"

class CSimModem;

class CSimDevice : public CSerialDevice {
  public:
    ~CSimDevice() override;

    // path is "sim:<name>": ENOENT for an unregistered name, EBUSY when another host has
    // the modem.
    std::error_code Open(const std::string& path) override;
    std::error_code Close() override;
    bool IsOpen() const override;
    std::error_code Configure(const SPortSettings& settings) override;
    long ReadSome(std::uint8_t* buffer, std::size_t count) override;
    long WriteSome(const std::uint8_t* bytes, std::size_t count) override;
    WaitResult WaitReadable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) override;
    WaitResult WaitWritable(int timeoutMs, std::initializer_list<const CPollEvent*> wake) override;
    std::size_t BytesWaiting() override;
    std::error_code Flush(bool receive, bool transmit) override;
    std::error_code SetBreak(bool on) override;
    void SetRts(bool active) override;
    void SetDtr(bool active) override;
    std::error_code GetModemStatus(unsigned& status) override;

  private:
    void Deliver(const std::uint8_t* bytes, std::size_t count);

    // Shared with the modem's output sink, which may outlive a Close by a moment.
    struct SInbox {
        std::mutex mutex;
        std::deque<std::uint8_t> bytes;
        CPollEvent readable;  // set while bytes are waiting
    };

    std::shared_ptr<CSimModem> modem_;
    std::shared_ptr<SInbox> inbox_;
};
