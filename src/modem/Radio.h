// The conversation with the attached modem: its serial port and settings, command mode
// entered with guard times, AT commands and replies, binary commands, and the same
// operations carried out with API frames when the modem runs in API mode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modem/ApiFrameCodec.h"
#include "serial/CommPort.h"
#include "serial/PortSettings.h"

// Results of WaitForOk.
enum OkResult : int { kReplyOk = 0, kReplyOther = 16, kReplyError = 48 };

// Splits an "ATHV" reply into the module's type code text and the rest of the value.
void SplitHardwareVersion(const std::string& reply, std::string& typeCode,
                          std::uint32_t& remaining);

class CRadio {
  public:
    CRadio();

    // Port and settings.
    void SetPortName(const std::string& name) { portName_ = name; }
    const std::string& PortName() const { return portName_; }
    void SetBaudRate(std::uint32_t baud) { settings_.baudRate = baud; }
    void SetParity(std::uint8_t parity) { settings_.parity = parity; }
    void SetCtsFlow(bool on) { settings_.ctsOutFlow = on; }
    void SetPortSettings(const SPortSettings& settings) { settings_ = settings; }
    const SPortSettings& PortSettings() const { return settings_; }
    bool ApplyPortSettings();
    // Sets the baud rate and applies the settings to the open port.
    bool ApplyBaudRate(std::uint32_t baud);
    bool Open();
    void Close();
    bool IsOpen() const { return isOpen_; }
    void Purge() { port_.Purge(); }
    void SetResponseTimeout(std::uint32_t ms);
    std::uint32_t ResponseTimeout() const { return responseTimeoutMs_; }
    int Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t* got);
    int Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written);
    int WriteAndWait(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t* written);
    // Takes over the other's settings and its port (both then use the same device);
    // this object counts as not opened by itself.
    void CopySettingsFrom(CRadio& other);
    CCommPort& Port() { return port_; }

    // Command mode.
    void SetGuardTimes(std::uint16_t guardTimeAfterMs, std::uint16_t guardTimeBeforeMs,
                       std::uint8_t commandChar);
    std::uint16_t GuardTimeAfter() const { return guardTimeAfterMs_; }
    std::uint16_t GuardTimeBefore() const { return guardTimeBeforeMs_; }
    std::uint8_t CommandChar() const { return commandChar_; }
    bool EnterCommandMode(bool forceAtSequence);
    void ExitCommandMode();
    // Sends "command[parameter]\r" and waits for "OK". In API mode the value travels in
    // the format of its kind.
    bool SendCommand(const std::string& command, const std::optional<std::string>& parameter = {},
                     ValueFormat format = ValueFormat::Number);
    // Sends a query such as "ATVR\r" and reads the reply line (in API mode the value is
    // formatted by its kind).
    bool QueryCommand(const std::string& command, std::string& reply,
                      ValueFormat format = ValueFormat::Number);
    int WaitForOk(std::uint32_t timeoutMs);
    void ReadHardwareVersion(std::string& typeCode, std::uint32_t& remaining);
    std::uint16_t ReadHexBlock(std::uint8_t* buffer, std::uint32_t count);

    void SetApiMode(bool on) { apiMode_ = on; }
    void SetApiEscaping(bool on) { apiEscaping_ = on; }
    bool ApiMode() const { return apiMode_; }
    bool ApiEscaping() const { return apiEscaping_; }
    void SetBinaryMode(bool on) { binaryMode_ = on; }
    void SelectRssiCommand(bool useDb);
    const std::string& RssiCommand() const { return rssiCommand_; }
    // 1 done, -2 no acknowledgement on CTS.
    int SendBinaryCommand(std::uint8_t code);
    // 0 done, -1 the modem answered "ERROR", -2 no answer to the binary command.
    int ReadRssi(std::uint32_t& value);

    // API frames.
    // Sends the frame data (API identifier first) in its envelope, without waiting.
    void SendApiFrame(std::span<const std::uint8_t> frameData);
    // 0 when a frame with a good checksum arrived within the response time-out, 1 otherwise.
    // buffer receives delimiter, length and frame data (no checksum) and is never written
    // past its size: a frame that does not fit is dropped.
    int ReadApiFrame(std::span<std::uint8_t> buffer, std::uint16_t* dataLength);
    bool ApiQuery(const std::string& command, std::string& value,
                  ValueFormat format = ValueFormat::Number);
    bool ApiSetCommand(const std::string& command, const std::string& value,
                       ValueFormat format = ValueFormat::Number);
    void SendRemoteCommand(std::uint64_t destination64, std::uint16_t destination16,
                           const std::string& command, std::uint8_t frameId);
    void SendRemoteSetCommand(std::uint64_t destination64, std::uint16_t destination16,
                              const std::string& command, const std::string& value,
                              ValueFormat format, std::uint8_t frameId);
    void SendExplicitFrame(std::span<const std::uint8_t, 19> header,
                           std::span<const std::uint8_t> payload);
    static void FormatValue(std::span<const std::uint8_t> bytes, std::string& text,
                            ValueFormat format) {
        text = FormatApiValue(bytes, format);
    }

  private:
    bool ApiExchange(std::span<const std::uint8_t> frameData, std::string* value,
                     ValueFormat format);
    void WriteText(const std::string& text);

    CCommPort port_;
    std::string portName_ = "COM1";
    SPortSettings settings_;
    bool isOpen_ = false;
    std::uint32_t responseTimeoutMs_ = 1000;
    std::uint8_t commandChar_ = '+';
    std::uint16_t guardTimeBeforeMs_ = 1050;
    std::uint16_t guardTimeAfterMs_ = 1050;
    bool apiMode_ = false;
    bool apiEscaping_ = false;
    bool binaryMode_ = false;
    std::string rssiCommand_ = "ATDB\r";
    bool rssiScaled_ = false;
};
