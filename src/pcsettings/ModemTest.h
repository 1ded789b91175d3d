// "Test  / Query": checks on a private modem exchange that a modem answers with the PC
// settings, reports its type, firmware version and serial number, and guides the user
// through resetting a modem that does not answer ("Action Required").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "serial/PortSettings.h"

class CMessageWindow;
class CRadio;

// What the test takes from the PC settings each time it starts (also on Retry).
struct SModemTestSettings {
    SPortSettings port;
    std::string portName;
    std::uint16_t guardTimeAfter = 1000;
    std::uint16_t guardTimeBefore = 1000;
    std::uint8_t commandChar = '+';
    std::uint32_t responseTimeout = 1000;
    bool apiEnabled = false;
};

// Results of ActionRequired.
enum ActionResult : int { kActionReachable = 0, kActionCancelled = 16, kActionProgramming = 32 };

inline constexpr const char* kTestWindowTitle = "Com test / Query Modem";
extern const char* const kActionRequiredText;

class CModemTest {
  public:
    using SettingsSource = std::function<SModemTestSettings()>;
    // The modem-type name for a type code and firmware version; empty when unknown.
    using ModemNameLookup =
        std::function<std::string(const std::string& typeCode, const std::string& firmwareVersion)>;

    CModemTest(SettingsSource settings, ModemNameLookup modemName);

    // The whole test with its window, until the user presses "OK".
    void Run();

    // One pass: opens the port, talks to the modem, closes the port; the result text.
    std::string Query(CRadio& radio, const SModemTestSettings& settings);

    // Holds a break and waits for the user to reset the modem, telling its rate from
    // the first byte it sends.
    int ActionRequired(CRadio& radio);

    // Time between two looks at the line while waiting for the reset (ms).
    void SetPollInterval(std::uint32_t ms) { pollIntervalMs_ = ms; }
    // How long the first break is held before asking the user (ms).
    void SetFirstBreakTime(std::uint32_t ms) { firstBreakMs_ = ms; }

  private:
    SettingsSource settings_;
    ModemNameLookup modemName_;
    std::uint32_t pollIntervalMs_ = 500;
    std::uint32_t firstBreakMs_ = 3000;
};
