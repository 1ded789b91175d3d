// Transmit-request frames.
#include "modem/ApiFrame.h"

#include "modem/ApiFrameCodec.h"

std::uint16_t CApiFrame::Build(const std::vector<std::uint8_t>& header, std::uint16_t payloadLength,
                               const std::uint8_t* payload) {
    // A null payload gives an empty payload whatever payloadLength says. Otherwise payloadLength
    // bytes are copied and kept, so Payload() and PayloadLength() report what the frame carries.
    payload_.assign(payload, payload + (payload ? payloadLength : 0));
    std::vector<std::uint8_t> data = header;
    data.insert(data.end(), payload_.begin(), payload_.end());
    // The frame data is the header followed by the payload. The encoder adds the delimiter, length
    // and checksum, and escapes when escaping_ is set, so TotalLength() counts escape bytes too.
    frame_ = EncodeApiFrame(data, escaping_);
    return TotalLength();
}

std::uint16_t CApiFrame::BuildTx16(std::uint16_t destination, std::uint8_t frameId,
                                   std::uint8_t options, std::uint16_t payloadLength,
                                   const std::uint8_t* payload) {
    destination16_ = destination;
    // The header has five bytes: identifier, frame id, destination most significant byte first
    // (0x1234 gives 0x12, 0x34), and options.
    std::vector<std::uint8_t> header = {kApiTx16, frameId,
                                        static_cast<std::uint8_t>(destination >> 8),
                                        static_cast<std::uint8_t>(destination), options};
    return Build(header, payloadLength, payload);
}

std::uint16_t CApiFrame::BuildTx64(std::uint64_t destination, std::uint8_t frameId,
                                   std::uint8_t options, std::uint16_t payloadLength,
                                   const std::uint8_t* payload) {
    // Only this builder updates destination64_, so after a BuildTx16 call GetDestination64 still
    // reports the last 64-bit destination.
    destination64_ = destination;
    std::vector<std::uint8_t> header = {kApiTx64, frameId};
    // Eight destination bytes, most significant first, sit between frame id and options, giving
    // eleven header bytes in all.
    for (int shift = 56; shift >= 0; shift -= 8)
        header.push_back(static_cast<std::uint8_t>(destination >> shift));
    header.push_back(options);
    return Build(header, payloadLength, payload);
}

int CApiFrame::GetDestination64(std::uint64_t* out) const {
    if (!out)
        return 1;
    *out = destination64_;
    return 0;
}
