// Test / query and the Action Required recovery.
#include "pcsettings/ModemTest.h"

#include <memory>

#include "common/Host.h"
#include "common/MessageWindow.h"
#include "common/Text.h"
#include "modem/Radio.h"
#include "serial/PerformanceTimer.h"

// Shown while ActionRequired waits; the window closes by itself once a recognised reply byte
// arrives.
const char* const kActionRequiredText =
    "Action Required\r\nUnable to communicate with modem.\r\nVerify com port selection then "
    "perform action below or Cancel.\r\n\r\nTollan and Ossel\r\n  JIG-R\r\n  1.Power off "
    "modem\r\n  2.Press && hold Config Switch while turning power on,then release.\r\n  3.This "
    "box will automatically close when action is successful.\r\n  JIG-U\r\n  1.Hold Config "
    "Switch.\r\n  2.Press and release Reset Switch\r\n  3.Release Config Switch (box will close "
    "upon success)\r\n\r\nMerrow\r\n1.Press and hold Config Switch for 2 seconds. (release when "
    "box closes)\r\n\r\nVARRO\r\n 1. Press and release Reset Switch. Dialog Box should close "
    "within 10 seconds after switch is released.";

namespace {
constexpr const char* kUnableToOpen = "Unable to open com port\r\n";
constexpr const char* kUnableToTalk = "Unable to communicate with modem\r\n";

// Keeps the wait cursor for the lifetime of the scope.
class CWaitCursor {
  public:
    CWaitCursor() { Host().SetWaitCursor(true); }
    ~CWaitCursor() { Host().SetWaitCursor(false); }
};
}  // namespace

CModemTest::CModemTest(SettingsSource settings, ModemNameLookup modemName)
    : settings_(std::move(settings)), modemName_(std::move(modemName)) {}

// Each pass builds a new CRadio and calls settings_() again, so values changed in the tab between
// retries are used; DispatchEvents lets the "please wait" text paint before the query blocks.
void CModemTest::Run() {
    CWaitCursor wait;
    std::unique_ptr<CMessageWindow> window = Host().CreateMessageWindow(kTestWindowTitle, false);
    window->SetCancelText("OK");
    for (;;) {
        window->ShowCancel(false);
        window->ShowRetry(false);
        window->SetText("Communicating with modem...Please wait ");
        Host().DispatchEvents();

        CRadio radio;
        const std::string result = Query(radio, settings_());

        window->ShowCancel(true);
        window->SetText(result);
        window->ShowRetry(true);
        // Events are pumped until Retry or close; anything other than Retry ends the test, and the
        // CWaitCursor destructor then turns the wait cursor off.
        while (!window->RetryPressed() && !window->ClosePressed())
            DispatchAndIdle();
        if (!window->RetryPressed())
            return;
        window->ClearRetry();
        window->SetText("");
    }
}

// All settings are applied before Open; the caller's response time-out is put back on both the
// failed-open path and the normal path, and after a successful open the radio is always closed.
std::string CModemTest::Query(CRadio& radio, const SModemTestSettings& s) {
    if (s.apiEnabled)
        radio.SetApiMode(true);
    radio.SetGuardTimes(s.guardTimeAfter, s.guardTimeBefore, s.commandChar);
    const std::uint32_t remembered = radio.ResponseTimeout();
    radio.SetResponseTimeout(s.responseTimeout);
    radio.SetPortName(s.portName);
    radio.SetPortSettings(s.port);

    if (!radio.Open()) {
        radio.SetResponseTimeout(remembered);
        return kUnableToOpen;
    }
    std::string result;
    Host().DispatchEvents();
    // ActionRequired runs only when entering command mode fails; only a kActionReachable result
    // goes on to the queries, while a programming or cancelled result reports that the modem
    // cannot be reached.
    if (!radio.EnterCommandMode(false) && ActionRequired(radio) != kActionReachable) {
        result = kUnableToTalk;
    } else {
        std::string typeCode;
        std::uint32_t remaining = 0;
        radio.ReadHardwareVersion(typeCode, remaining);
        if (typeCode.empty()) {
            result = kUnableToTalk;
        } else {
            result = "Communication with modem..OK\r\n";
            std::string version;
            radio.QueryCommand("ATVR\r", version);
            result += "Modem firmware version = " + version + "\r\n";
            // Type "0" with remaining 0 gets a fixed name; any other type is looked up, and when
            // no name is found the ID is printed, for example type "1A" with remaining 3 gives "ID
            // = 1A03", since %02u pads to two digits.
            if (typeCode == "0" && remaining == 0) {
                result += "Modem type = Tollan\r\n";
            } else {
                const std::string name = modemName_ ? modemName_(typeCode, version) : std::string();
                result += name.empty() ? Format("Modem type = Name unknown (ID = %s%02u)\r\n",
                                                typeCode.c_str(), remaining)
                                       : Format("Modem type = %s\r\n", name.c_str());
            }
            std::string high, low;
            radio.QueryCommand("ATSH\r", high);
            radio.QueryCommand("ATSL\r", low);
            // The serial number is the high reply followed by the low reply, and it is added only
            // when neither reply is "ERROR".
            if (high != "ERROR" && low != "ERROR")
                result += "\r\nSerial Number = " + high + low + "\r\n";
            radio.ExitCommandMode();
        }
    }
    radio.Close();
    radio.SetResponseTimeout(remembered);
    return result;
}

int CModemTest::ActionRequired(CRadio& radio) {
    // Forces 38400 baud, no CTS flow and no parity, then holds a break for firstBreakMs_; an OK
    // within 100 ms returns kActionReachable without showing the window.
    SPortSettings settings = radio.PortSettings();
    settings.baudRate = 38400;
    settings.ctsOutFlow = false;
    settings.parity = kParityNone;
    radio.SetPortSettings(settings);
    radio.ApplyPortSettings();
    const std::uint32_t remembered = radio.ResponseTimeout();
    radio.SetResponseTimeout(100);

    CCommPort& port = radio.Port();
    port.SetBreak();
    PerformanceTimer timer;
    timer.Delay(firstBreakMs_);
    if (radio.WaitForOk(100) == kReplyOk) {
        port.ClearBreak();
        radio.SetResponseTimeout(remembered);
        Host().SetWaitCursor(false);
        return kActionReachable;
    }

    std::unique_ptr<CMessageWindow> window = Host().CreateMessageWindow("Info", true);
    window->SetTitle(window->Title() + "  [" + radio.PortName() + "]");
    window->ShowCancel(true);
    window->SetText(kActionRequiredText);
    // Shortened to 10 ms while the window polls; finish puts the remembered value back on every
    // exit.
    radio.SetResponseTimeout(10);

    // Ends the wait: the break is released and the time-out restored on every way out.
    auto finish = [&](int result) {
        port.ClearBreak();
        radio.SetResponseTimeout(remembered);
        return result;
    };

    timer.Start();
    for (;;) {
        DispatchAndIdle();
        // Only every pollIntervalMs_ is the break pulsed and one byte read; between polls only the
        // close button is checked.
        if (timer.Elapsed() >= pollIntervalMs_) {
            port.ClearBreak();
            port.SetBreak();
            std::uint8_t byte = 0;
            std::uint32_t got = 0;
            radio.Read(&byte, 1, &got);
            // 0x55 and 0x11 turn on CTS flow and return kActionProgramming; 0x63 sets 115200 and
            // purges; 0x4F and 0x7E purge; 0xFE gives 19200, 0x00 gives 1200, and 0xF8 and 0x80
            // give 9600 baud; any other byte keeps the wait going.
            if (got == 1) {
                SPortSettings now = radio.PortSettings();
                switch (byte) {
                    case 0x55:
                    case 0x11:
                        // The test's own wait cursor is still shown: a second one would
                        // outlive the test.
                        now.ctsOutFlow = true;
                        radio.SetPortSettings(now);
                        return finish(kActionProgramming);
                    case 0x63:
                        now.baudRate = 115200;
                        radio.SetPortSettings(now);
                        radio.Purge();
                        return finish(kActionReachable);
                    case 0x4F:
                    case 0x7E:
                        radio.Purge();
                        return finish(kActionReachable);
                    case 0xFE:
                    case 0xF8:
                    case 0x80:
                    case 0x00:
                        radio.ApplyBaudRate(byte == 0xFE ? 19200 : byte == 0x00 ? 1200 : 9600);
                        return finish(kActionReachable);
                    default:
                        break;
                }
            }
            // Checked after the reply, so a byte that arrives in the same poll wins over a close.
            if (window->ClosePressed())
                return finish(kActionCancelled);
            // The timer restarts, so the next poll comes one full interval after this one ends.
            timer.Start();
        } else if (window->ClosePressed()) {
            return finish(kActionCancelled);
        }
    }
}
