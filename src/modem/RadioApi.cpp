// CRadio's API-frame operations: sending frames, reading responses, AT commands as frames.
#include <array>

#include "modem/ApiFrameReader.h"
#include "modem/Radio.h"
#include "serial/PerformanceTimer.h"

namespace {
// Room for the delimiter, two length bytes and the largest frame data a 16-bit length allows, so
// every frame fits.
constexpr std::size_t kResponseBufferSize = 3 + 0xFFFF;
}  // namespace

void CRadio::SendApiFrame(std::span<const std::uint8_t> frameData) {
    std::vector<std::uint8_t> frame = EncodeApiFrame(frameData, apiEscaping_);
    std::uint32_t written = 0;
    Write(frame.data(), static_cast<std::uint32_t>(frame.size()), &written);
}

int CRadio::ReadApiFrame(std::span<std::uint8_t> buffer, std::uint16_t* dataLength) {
    *dataLength = 0;
    // A fresh reader is made per call. A frame cut off by the time-out is lost, and the bytes
    // already read are consumed.
    CApiFrameReader reader(buffer, apiEscaping_);
    PerformanceTimer timer;
    timer.Start();
    // responseTimeoutMs_ bounds the whole call, while each single read waits at most the port
    // time-out.
    while (timer.Elapsed() < responseTimeoutMs_) {
        std::uint8_t b = 0;
        std::uint32_t got = 0;
        if (port_.Read(1, &b, &got) != 0)
            break;
        if (got == 1 && reader.Feed(b)) {
            *dataLength = reader.DataLength();
            return 0;
        }
    }
    return 1;
}

bool CRadio::ApiExchange(std::span<const std::uint8_t> frameData, std::string* value,
                         ValueFormat format) {
    SendApiFrame(frameData);
    std::vector<std::uint8_t> response(kResponseBufferSize);
    std::uint16_t length = 0;
    PerformanceTimer timer;
    timer.Start();
    // Frames of other traffic (a mesh answering a discovery, say) may come first: the answer
    // is the AT response that names this command.
    do {
        // The response sits in the buffer as: 0 delimiter, 1 and 2 length, 3 identifier, 4 frame
        // id, 5 and 6 command letters, 7 status, 8 onward value. A match compares the command
        // letters with frameData[2] and [3]; the frame id is not compared.
        if (ReadApiFrame(response, &length) != 0)
            return false;
    } while ((length < 5 || response[3] != kApiAtResponse || response[5] != frameData[2] ||
              response[6] != frameData[3]) &&
             timer.Elapsed() < responseTimeoutMs_);
    // An AT response holds at least its identifier, frame id, command and status.
    if (length < 5 || response[3] != kApiAtResponse || response[7] != 0)
        return false;
    // The value is the frame data after its first five bytes: a response of length 7 gives two
    // value bytes at indexes 8 and 9.
    if (value)
        FormatValue(std::span(response).subspan(8, length - 5u), *value, format);
    return true;
}

bool CRadio::ApiQuery(const std::string& command, std::string& value, ValueFormat format) {
    value.clear();
    const std::string name = ApiCommandName(command);
    // Frame id 1 followed by the command letters: "ATVR" gives 0x08, 0x01, 'V', 'R'.
    std::vector<std::uint8_t> data = {kApiAtCommand, 1};
    data.insert(data.end(), name.begin(), name.end());
    return ApiExchange(data, &value, format);
}

bool CRadio::ApiSetCommand(const std::string& command, const std::string& value,
                           ValueFormat format) {
    const std::string name = ApiCommandName(command);
    // Same layout as a query but with identifier kApiAtQueue, followed by the value bytes; an
    // empty value adds none. No value is read from the response.
    std::vector<std::uint8_t> data = {kApiAtQueue, 1};
    data.insert(data.end(), name.begin(), name.end());
    std::vector<std::uint8_t> bytes = ApiValueBytes(value, format);
    data.insert(data.end(), bytes.begin(), bytes.end());
    return ApiExchange(data, nullptr, format);
}

namespace {
std::vector<std::uint8_t> RemoteHeader(std::uint64_t destination64, std::uint16_t destination16,
                                       const std::string& command, std::uint8_t frameId) {
    // Identifier, frame id, 64-bit destination, 16-bit destination (both most significant byte
    // first), options, then the command letters: 15 bytes for a two-letter command.
    std::vector<std::uint8_t> data = {kApiRemoteAt, frameId};
    for (int shift = 56; shift >= 0; shift -= 8)
        data.push_back(static_cast<std::uint8_t>(destination64 >> shift));
    data.push_back(static_cast<std::uint8_t>(destination16 >> 8));
    data.push_back(static_cast<std::uint8_t>(destination16));
    data.push_back(0);  // remote command options
    const std::string name = ApiCommandName(command);
    data.insert(data.end(), name.begin(), name.end());
    return data;
}
}  // namespace

void CRadio::SendRemoteCommand(std::uint64_t destination64, std::uint16_t destination16,
                               const std::string& command, std::uint8_t frameId) {
    // Nothing is read back here, so any response frame is left for a later ReadApiFrame.
    SendApiFrame(RemoteHeader(destination64, destination16, command, frameId));
}

void CRadio::SendRemoteSetCommand(std::uint64_t destination64, std::uint16_t destination16,
                                  const std::string& command, const std::string& value,
                                  ValueFormat format, std::uint8_t frameId) {
    std::vector<std::uint8_t> data = RemoteHeader(destination64, destination16, command, frameId);
    std::vector<std::uint8_t> bytes = ApiValueBytes(value, format);
    data.insert(data.end(), bytes.begin(), bytes.end());
    SendApiFrame(data);
}

void CRadio::SendExplicitFrame(std::span<const std::uint8_t, 19> header,
                               std::span<const std::uint8_t> payload) {
    // Identifier, the fixed 19 header bytes, then the payload: the frame data is 20 bytes plus the
    // payload length.
    std::vector<std::uint8_t> data = {kApiExplicit};
    data.insert(data.end(), header.begin(), header.end());
    data.insert(data.end(), payload.begin(), payload.end());
    SendApiFrame(data);
}
