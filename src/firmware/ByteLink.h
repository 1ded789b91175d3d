// What a file transfer needs of the terminal that owns the port: sending bytes, and hearing
// every byte that arrives while the transfer runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class CByteLink {
  public:
    using ReceiveHook = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

    virtual ~CByteLink() = default;
    // Writes the bytes to the port and shows them as sent; false when the port is closed.
    virtual bool SendBytes(const std::uint8_t* bytes, std::size_t count) = 0;
    // Whether bytes can go out and come in now (the port is open).
    virtual bool LinkOpen() const = 0;
    // The hook gets every received byte, on the receiving thread, until it is cleared.
    virtual void SetReceiveHook(ReceiveHook hook) = 0;
};
