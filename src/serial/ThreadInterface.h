// Interfaces of the worker-thread machinery: what a worker runs, and who hears received data.
#pragma once

#include <cstdint>

class CThreadInterface {
  public:
    virtual ~CThreadInterface() = default;
    // Runs on the worker thread until the work is finished or a stop is requested.
    virtual void Run() = 0;
    // Hands bytes to the port; returns an error code, 0 when fine.
    virtual int Send(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written) = 0;
};

class CClassCallBack {
  public:
    virtual ~CClassCallBack() = default;
    // Called on the worker thread each time the port reports received characters;
    // the callee reads the bytes itself.
    virtual void OnReceive() = 0;
};
