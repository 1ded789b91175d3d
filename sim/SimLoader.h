// A bootloader running in the simulated modem in place of its application, and the modem
// side it talks through. Loaders are called under the modem's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/SimClock.h"

namespace sim {

class ISimLoaderPort {
  public:
    virtual ~ISimLoaderPort() = default;
    // Sends a reply through the modem's UART and its reply faults.
    virtual void Send(const std::string& bytes) = 0;
    // The UART changes to this rate once what was sent has left it.
    virtual void ChangeRate(std::uint32_t baud) = 0;
    // Whether the flash holds a whole application image; the modem starts its bootloader
    // instead of an application that is not.
    virtual void SetApplicationValid(bool valid) = 0;
    virtual bool ApplicationValid() const = 0;
    // The application starts once what was sent has left the UART.
    virtual void StartApplication() = 0;
    // An entry in the modem's record (SimEventKind::BootCommand).
    virtual void Log(const std::string& text, const std::string& reply,
                     const std::string& detail = {}) = 0;
};

class CSimLoader {
  public:
    virtual ~CSimLoader() = default;
    // The loader starts afresh (reset or a jump from the application).
    virtual void Enter(SimTime now) = 0;
    // The rate its UART runs at when it starts.
    virtual std::uint32_t StartRate() const = 0;
    // A byte its UART received (at the end of its character time).
    virtual void Receive(std::uint8_t byte, SimTime at) = 0;
    // Time-outs that are due by now.
    virtual void Tick(SimTime now) = 0;
    // When Tick next has something to do.
    virtual std::optional<SimTime> Deadline() const = 0;
};

}  // namespace sim
