// A transmit-request frame (16-bit or 64-bit destination) built for the packet composer
// and the range test.
#pragma once

#include <cstdint>
#include <vector>

class CApiFrame {
  public:
    explicit CApiFrame(bool escaping = false) : escaping_(escaping) {}

    void SetEscaping(bool escaping) { escaping_ = escaping; }

    // Build the frame and return its total length on the line (after escaping).
    std::uint16_t BuildTx16(std::uint16_t destination, std::uint8_t frameId, std::uint8_t options,
                            std::uint16_t payloadLength, const std::uint8_t* payload);
    std::uint16_t BuildTx64(std::uint64_t destination, std::uint8_t frameId, std::uint8_t options,
                            std::uint16_t payloadLength, const std::uint8_t* payload);

    // 1 when out is null, else 0 with the 64-bit destination of the last frame.
    int GetDestination64(std::uint64_t* out) const;
    std::uint16_t Destination16() const { return destination16_; }

    const std::vector<std::uint8_t>& Bytes() const { return frame_; }
    std::uint16_t TotalLength() const { return static_cast<std::uint16_t>(frame_.size()); }
    std::uint16_t PayloadLength() const { return static_cast<std::uint16_t>(payload_.size()); }
    const std::vector<std::uint8_t>& Payload() const { return payload_; }

  private:
    std::uint16_t Build(const std::vector<std::uint8_t>& header, std::uint16_t payloadLength,
                        const std::uint8_t* payload);

    bool escaping_;
    std::uint64_t destination64_ = 0;
    std::uint16_t destination16_ = 0;
    std::vector<std::uint8_t> payload_;
    std::vector<std::uint8_t> frame_;
};
