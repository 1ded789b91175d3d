// Main window logic.
#include "app/TesmarLogic.h"

#include <chrono>
#include <thread>

#include "app/TesmarApp.h"
#include "common/Text.h"
#include "pcsettings/ComPortSetup.h"
#include "pcsettings/PortList.h"
#include "pcsettings/SetupSettings.h"

namespace {
// Maps the parity code by index, 0 to 4 giving N, O, E, M, S; any value of 5 or above falls back
// to "N", so 2 gives "E" and 7 gives "N".
const char* ParityLetter(std::uint8_t parity) {
    static const char* letters[] = {"N", "O", "E", "M", "S"};
    return parity < 5 ? letters[parity] : "N";
}

// kStopOneAndHalf gives "1.5" and kStopTwo gives "2"; every other value, including unknown ones,
// reads as "1".
const char* StopBitsText(std::uint8_t stopBits) {
    return stopBits == kStopOneAndHalf ? "1.5" : stopBits == kStopTwo ? "2" : "1";
}
}  // namespace

CTesmarLogic::CTesmarLogic(CComPortSetup& pcSettings, CTesmarApp& app)
    : pcSettings_(pcSettings), app_(app) {}

void CTesmarLogic::Start() {
    // The port saved in Setup.ini stays chosen; only without one does the "NONE" entry, or
    // the first one, become the selection.
    if (pcSettings_.SelectedPort() >= 0) {
        // The saved index goes through SelectPort again just as a fresh choice would, and then the
        // PC Settings tab pushes it into radio_.
        pcSettings_.SelectPort(pcSettings_.SelectedPort());
        ChangeTab(kTabPcSettings);
        return;
    }
    const std::vector<std::string>& ports = pcSettings_.Ports();
    // With an empty list the selection is -1 (no port); otherwise entry 0 is the fallback when no
    // entry begins with "NONE".
    int index = ports.empty() ? -1 : 0;
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].rfind("NONE", 0) == 0) {
            index = static_cast<int>(i);
            break;
        }
    pcSettings_.SelectPort(index);
    ChangeTab(kTabPcSettings);
}

// Every call reads all port settings from pcSettings_ again, which is why MenuCommand calls it
// with the current tab to apply a new port or baud.
void CTesmarLogic::ChangeTab(int index) {
    std::string name;
    pcSettings_.GetPortName(name);
    radio_.SetPortName(name);
    radio_.SetPortSettings(pcSettings_.GetPortSettings());
    const SCommandTiming timing = pcSettings_.GetCommandTiming();
    // SetGuardTimes takes the after-time first and then the before-time; the command character is
    // cut to its low 8 bits.
    radio_.SetGuardTimes(timing.guardTimeAfter, timing.guardTimeBefore,
                         static_cast<std::uint8_t>(timing.commandChar));
    radio_.SetResponseTimeout(pcSettings_.GetResponseTimeout());
    // portName_ is kept for Title, which shows "NONE" while it is empty.
    portName_ = name;
    radio_.SetApiMode(app_.apiMode != 0);
    radio_.SetApiEscaping(app_.apiEscape != 0);
    tab_ = index;
    // Only the Terminal tab offers the paths that monitor DOUT.
    if (index != kTabTerminal) {
        // Leaving the Terminal tab drops the DOUT monitoring paths: VaDout falls back to Varro and
        // MeDout to Merrow.
        if (usbPath_ == UsbPath::VaDout)
            usbPath_ = UsbPath::Varro;
        if (usbPath_ == UsbPath::MeDout)
            usbPath_ = UsbPath::Merrow;
        // The RTS and DTR modes are sent to the port again on every change to a non-Terminal tab,
        // even when the path stayed the same.
        ApplyUsbPath();
    }
    // The status line goes back to the bare port status, so any version or modem text added
    // earlier is dropped.
    RefreshPortStatus();
}

std::string CTesmarLogic::PortStatus() const {
    const SPortSettings s = pcSettings_.GetPortSettings();
    // CTS output flow takes precedence over XON/XOFF input: both set gives "HW", and neither set
    // gives "NONE".
    const char* flow = s.ctsOutFlow ? "HW" : s.xonXoffIn ? "SW" : "NONE";
    // For example, 115200 baud, 8 data bits, parity 2 and one stop bit with CTS flow give " 115200
    // 8-E-1  FLOW:HW  ".
    return Format(" %u %u-%s-%s  FLOW:%s  ", s.baudRate, s.dataBits, ParityLetter(s.parity),
                  StopBitsText(s.stopBits), flow);
}

std::string CTesmarLogic::Title() const {
    return "[" + (portName_.empty() ? std::string("NONE") : portName_) + "] " + app_.title;
}

void CTesmarLogic::RefreshPortStatus() {
    statusLine_ = PortStatus();
    Changed();
}

void CTesmarLogic::ShowModemVersion(std::uint32_t version) {
    // The version is printed in uppercase hex, so 0x10A0 appends " Ver:10A0" to the port status.
    statusLine_ = Format("%s Ver:%X", PortStatus().c_str(), version);
    Changed();
}

void CTesmarLogic::ShowModemStatus(const std::string& text) {
    statusLine_ = Format("%s  %s", PortStatus().c_str(), text.c_str());
    Changed();
}

void CTesmarLogic::SetUsbAdapterPresent(bool present) {
    // Losing the adapter hides the button. Regaining it starts at Merrow only if the button was
    // hidden; a visible path is kept.
    if (!present)
        usbPath_ = UsbPath::Hidden;
    else if (usbPath_ == UsbPath::Hidden)
        usbPath_ = UsbPath::Merrow;
    ApplyUsbPath();
    Changed();
}

std::string CTesmarLogic::UsbButtonLabel() const {
    switch (usbPath_) {
        case UsbPath::Merrow:
            return "Merrow";
        case UsbPath::Varro:
            return "Varro";
        case UsbPath::VaDout:
            return "VA DOUT";
        case UsbPath::MeDout:
            return "ME DOUT";
        case UsbPath::Hidden:
            break;
    }
    return {};
}

// The cycle runs Merrow, Varro, then Merrow again, except on the Terminal tab, where Varro leads
// on to VaDout, then MeDout, then Merrow. A hidden button ignores the press and sends no
// notification.
void CTesmarLogic::PressUsbButton() {
    const bool terminal = tab_ == kTabTerminal;
    switch (usbPath_) {
        case UsbPath::Merrow:
            usbPath_ = UsbPath::Varro;
            break;
        case UsbPath::Varro:
            usbPath_ = terminal ? UsbPath::VaDout : UsbPath::Merrow;
            break;
        case UsbPath::VaDout:
            usbPath_ = UsbPath::MeDout;
            break;
        case UsbPath::MeDout:
            usbPath_ = UsbPath::Merrow;
            break;
        case UsbPath::Hidden:
            return;
    }
    ApplyUsbPath();
    Changed();
}

void CTesmarLogic::ApplyUsbPath() {
    // The Hidden path leaves both lines at kLineAutomatic. Each other path drives RTS and DTR as
    // one of the four 0/1 pairs.
    int rts = kLineAutomatic, dtr = kLineAutomatic;
    switch (usbPath_) {
        case UsbPath::Merrow:
            rts = 0;
            dtr = 1;
            break;
        case UsbPath::Varro:
            rts = 1;
            dtr = 0;
            break;
        case UsbPath::VaDout:
            rts = 0;
            dtr = 0;
            break;
        case UsbPath::MeDout:
            rts = 1;
            dtr = 1;
            break;
        case UsbPath::Hidden:
            break;
    }
    radio_.Port().SetRtsMode(rts);
    radio_.Port().SetDtrMode(dtr);
}

bool CTesmarLogic::MenusOffered() const {
    // The menus are withheld on the PC Settings tab, while a page has locked the tabs, and on
    // Range Test while the port is open.
    if (tab_ == kTabPcSettings || tabsLocked_)
        return false;
    return !(tab_ == kTabRangeTest && radio_.IsOpen());
}

std::vector<std::string> CTesmarLogic::PortMenu() const {
    return pcSettings_.Ports();
}

int CTesmarLogic::CheckedPort() const {
    return pcSettings_.SelectedPort();
}

std::vector<unsigned> CTesmarLogic::BaudMenu() const {
    // The menu is a copy of kBaudRates in the same order, so menu entry i corresponds to command
    // kBaudCommandFirst + i.
    return std::vector<unsigned>(std::begin(kBaudRates), std::end(kBaudRates));
}

int CTesmarLogic::CheckedBaud() const {
    const unsigned baud = pcSettings_.GetPortSettings().baudRate;
    for (std::size_t i = 0; i < std::size(kBaudRates); ++i)
        if (kBaudRates[i] == baud)
            return static_cast<int>(i);
    // A baud rate that is not in kBaudRates leaves no entry checked.
    return -1;
}

void CTesmarLogic::MenuCommand(int command) {
    if (!MenusOffered())
        return;
    bool portChanged;
    if (command >= kPortCommandFirst && command <= kPortCommandLast) {
        // Port commands 1280 to 1535 map to indexes 0 to 255; for example, 1282 selects port entry
        // 2.
        const int index = command - kPortCommandFirst;
        // A command past the end of the current port list is ignored, with no selection and no
        // notification.
        if (index >= static_cast<int>(pcSettings_.Ports().size()))
            return;
        pcSettings_.SelectPort(index);
        portChanged = true;
    } else if (command >= kBaudCommandFirst && command <= kBaudCommandLast) {
        const int index = command - kBaudCommandFirst;
        if (index >= static_cast<int>(std::size(kBaudRates)))
            return;
        // For example, command 1027 selects kBaudRates[3]; an index beyond the table returns
        // above.
        pcSettings_.SelectBaud(kBaudRates[index]);
        portChanged = false;
    } else {
        return;
    }
    // The open state is read before ChangeTab pushes the new settings, and a port that was closed
    // is left closed.
    const bool wasOpen = radio_.IsOpen();
    ChangeTab(tab_);
    if (!wasOpen)
        return;
    // The port in use is reopened with the new settings by whoever holds it.
    if (tab_ == kTabTerminal || tab_ == kTabModemConfiguration) {
        // With no reopen callback set, the Terminal and Modem Configuration tabs do not reopen the
        // port.
        if (reopen_)
            reopen_(tab_, portChanged);
    } else if (!portChanged) {
        radio_.Close();
        radio_.Open();
    }
}

void CTesmarLogic::Close() {
    // The PC settings are written under kSetupSection.
    pcSettings_.SaveSettings(kSetupSection);
}

void CTesmarLogic::Changed() const {
    // With no callback set, the change notice is silently skipped.
    if (changed_)
        changed_();
}
