// CRadio's API-frame operations: sending frames, reading responses, AT commands as frames.
#include <array>

#include "modem/Radio.h"
#include "serial/PerformanceTimer.h"

namespace {
constexpr std::size_t kResponseBufferSize = 3 + 0xFFFF;
}  // namespace

void CRadio::SendApiFrame(std::span<const std::uint8_t> frameData) {
    std::vector<std::uint8_t> frame = EncodeApiFrame(frameData, apiEscaping_);
    std::uint32_t written = 0;
    Write(frame.data(), static_cast<std::uint32_t>(frame.size()), &written);
}

int CRadio::ReadApiFrame(std::span<std::uint8_t> buffer, std::uint16_t* dataLength) {
    enum class Step { Hunting, LengthHigh, LengthLow, Data, Checksum };
    Step step = Step::Hunting;
    std::size_t length = 0, stored = 0;
    std::uint8_t sum = 0;
    bool escapeNext = false;
    *dataLength = 0;

    // Stores a byte of the frame when there is room; a frame that does not fit is dropped.
    auto store = [&](std::uint8_t b) {
        if (stored < buffer.size()) buffer[stored] = b;
        ++stored;
    };

    PerformanceTimer timer;
    timer.Start();
    while (timer.Elapsed() < responseTimeoutMs_) {
        std::uint8_t b = 0;
        std::uint32_t got = 0;
        if (port_.Read(1, &b, &got) != 0) break;
        if (got == 0) continue;
        if (step == Step::Hunting) {
            if (b != kApiDelimiter) continue;
            stored = 0;
            sum = 0;
            escapeNext = false;
            store(b);
            step = Step::LengthHigh;
            continue;
        }
        if (apiEscaping_) {
            if (b == kApiEscape && !escapeNext) {
                escapeNext = true;
                continue;
            }
            if (escapeNext) {
                b ^= 0x20;
                escapeNext = false;
            }
        }
        switch (step) {
            case Step::LengthHigh:
                length = static_cast<std::size_t>(b) << 8;
                store(b);
                step = Step::LengthLow;
                break;
            case Step::LengthLow:
                length |= b;
                store(b);
                step = length ? Step::Data : Step::Checksum;
                break;
            case Step::Data:
                store(b);
                sum = static_cast<std::uint8_t>(sum + b);
                if (stored == length + 3) step = Step::Checksum;
                break;
            case Step::Checksum:
                sum = static_cast<std::uint8_t>(sum + b);
                if (sum == 0xFF && stored <= buffer.size()) {
                    *dataLength = static_cast<std::uint16_t>(length);
                    return 0;
                }
                step = Step::Hunting;
                break;
            case Step::Hunting:
                break;
        }
    }
    return 1;
}

bool CRadio::ApiExchange(std::span<const std::uint8_t> frameData, std::string* value,
                         ValueFormat format) {
    SendApiFrame(frameData);
    std::vector<std::uint8_t> response(kResponseBufferSize);
    std::uint16_t length = 0;
    if (ReadApiFrame(response, &length) != 0) return false;
    // An AT response holds at least its identifier, frame id, command and status.
    if (length < 5 || response[3] != kApiAtResponse || response[7] != 0) return false;
    if (value) FormatValue(std::span(response).subspan(8, length - 5u), *value, format);
    return true;
}

bool CRadio::ApiQuery(const std::string& command, std::string& value, ValueFormat format) {
    value.clear();
    const std::string name = ApiCommandName(command);
    std::vector<std::uint8_t> data = {kApiAtCommand, 1};
    data.insert(data.end(), name.begin(), name.end());
    return ApiExchange(data, &value, format);
}

bool CRadio::ApiSetCommand(const std::string& command, const std::string& value,
                           ValueFormat format) {
    const std::string name = ApiCommandName(command);
    std::vector<std::uint8_t> data = {kApiAtQueue, 1};
    data.insert(data.end(), name.begin(), name.end());
    std::vector<std::uint8_t> bytes = ApiValueBytes(value, format);
    data.insert(data.end(), bytes.begin(), bytes.end());
    return ApiExchange(data, nullptr, format);
}

namespace {
std::vector<std::uint8_t> RemoteHeader(std::uint64_t destination64, std::uint16_t destination16,
                                       const std::string& command, std::uint8_t frameId) {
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
    std::vector<std::uint8_t> data = {kApiExplicit};
    data.insert(data.end(), header.begin(), header.end());
    data.insert(data.end(), payload.begin(), payload.end());
    SendApiFrame(data);
}
