// The interface long operations write their coloured progress lines to.
#pragma once

#include <cstdint>
#include <string>

// A colour as the output texts give it: 0x00BBGGRR, so 255 is red.
using Colour = std::uint32_t;

constexpr Colour RgbColour(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

class COutput {
  public:
    virtual ~COutput() = default;
    virtual void Append(const std::string& text, Colour colour) = 0;
    virtual void Clear() = 0;
    virtual std::string GetText() const = 0;
};
