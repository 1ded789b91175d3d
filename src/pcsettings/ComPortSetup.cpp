// PC Settings logic: port list, serial and command-mode settings, API flags, Setup.ini.
#include "pcsettings/ComPortSetup.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "app/TesmarApp.h"
#include "common/HomeFolder.h"
#include "common/Host.h"
#include "common/Text.h"
#include "ethernet/PortRedirector.h"
#include "pcsettings/ComPortSetupView.h"
#include "pcsettings/PortList.h"
#include "pcsettings/SetupSettings.h"
#include "serial/PortEnumerator.h"

namespace {

constexpr std::uint32_t kDefaultResponseTimeout = 1000;  // ms, used for a time-out of 0
constexpr std::uint16_t kEmptyGuardTimeBefore = 10;      // ms, used for an empty text
constexpr char kDefaultCommandChar = '+';

// The decimal number at the start of the text (blanks before it allowed), 0 when there is
// none; values too large for the result saturate.
template <typename T>
T LeadingNumber(const std::string& text) {
    // Leading blanks are dropped; parsing stops at the first non-digit, so "9600 baud" gives 9600
    // and "abc" gives 0.
    std::string digits = TrimLeft(text);
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // The check runs after each digit, and the 64-bit sum cannot wrap first for these result
        // types: as uint8_t, "300" goes 3, 30, 300, and 300 > 255 returns 255.
        if (value > std::numeric_limits<T>::max())
            return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

template <std::size_t N>
bool IsOneOf(const std::string& text, const char* const (&texts)[N]) {
    // The comparison is exact and case-sensitive; no trimming is done.
    return std::any_of(std::begin(texts), std::end(texts),
                       [&](const char* t) { return text == t; });
}

// The maker's Pendrel USB adapter: its path is switched through RTS and DTR from the main window.
bool IsPendrelAdapter(const std::string& entry) {
    // Only the text before " (" is compared; an entry without it is compared whole.
    std::string name = entry.substr(0, entry.find(" ("));
    return name == "Quorvex Varro Pendrel" || name == "Halden Varro Pendrel";
}

}  // namespace

std::vector<std::string> CComPortSetup::SystemPortList() {
    // System ports come first, then the redirected ones.
    std::vector<std::string> ports = BuildPortList(EnumerateSerialPorts());
    // The redirected ports, which the program opens over TCP itself.
    for (std::string& entry :
         CPortRedirector::PortListEntries(HomeFolderPath() / kRedirectorFileName))
        ports.push_back(std::move(entry));
    return ports;
}

CComPortSetup::PortListSource CComPortSetup::SystemPortListWith(std::vector<std::string> extra) {
    // The extra entries are moved into the lambda and appended after the system ports on every
    // call.
    return [extra = std::move(extra)] {
        std::vector<std::string> ports = SystemPortList();
        ports.insert(ports.end(), extra.begin(), extra.end());
        return ports;
    };
}

CComPortSetup::CComPortSetup(PortListSource ports, std::filesystem::path setupFile)
    : source_(std::move(ports)), setupFile_(std::move(setupFile)) {
    // An empty path means the Setup file in the home folder.
    if (setupFile_.empty())
        setupFile_ = HomeFolderPath() / kSetupFileName;
}

void CComPortSetup::RefreshPorts() {
    // The selection is remembered by text, because rebuilding the list can shift indexes.
    const std::string selected = SelectedEntry();
    std::vector<std::string> ports = source_ ? source_() : std::vector<std::string>{};
    // Entries starting with "User " come only from this object, so they are carried over and
    // appended after the source's ports.
    for (const std::string& entry : ports_)
        if (entry.rfind("User ", 0) == 0)
            ports.push_back(entry);
    ports_ = std::move(ports);
    // If the previously selected entry is gone, nothing stays selected; with duplicates, the last
    // match wins.
    selected_ = -1;
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (ports_[i] == selected)
            selected_ = static_cast<int>(i);
    NotifyPorts();
}

void CComPortSetup::Start() {
    // Start first resets the defaults, then LoadSettings overrides them, and the user ports are
    // filled after loading so they include saved ones.
    ports_ = source_ ? source_() : std::vector<std::string>{};
    selected_ = -1;
    parity_ = "NONE";
    dataBits_ = "8";
    flowControl_ = "NONE";
    stopBits_ = "1";
    LoadSettings(kSetupSection);
    userPorts_ = CUserComPorts();
    userPorts_.Fill(ports_);
    NotifyPorts();
    NotifyValues();
    NotifyPages();
}

std::string CComPortSetup::SelectedEntry() const {
    // selected_ is kept either -1 or a valid index by SelectPort, LoadSettings and RefreshPorts.
    return selected_ < 0 ? std::string() : ports_[static_cast<std::size_t>(selected_)];
}

void CComPortSetup::SelectPort(int index) {
    // Any out-of-range index, including one on an empty list, clears the selection.
    selected_ = index >= 0 && static_cast<std::size_t>(index) < ports_.size() ? index : -1;
    NotifyPorts();
    // The callback is told on each selection whether the chosen entry is the RTS/DTR-switched
    // adapter.
    if (usbAdapter_)
        usbAdapter_(IsPendrelAdapter(SelectedEntry()));
}

bool CComPortSetup::GetPortName(std::string& name) const {
    name = PortNameFromEntry(SelectedEntry());
    // False when nothing is selected or the entry yields no port name.
    return !name.empty();
}

void CComPortSetup::SetBaud(const std::string& text) {
    // The baud text is stored unchecked; GetPortSettings parses it.
    baud_ = text;
    NotifyValues();
}

void CComPortSetup::SelectBaud(unsigned rate) {
    SetBaud(std::to_string(rate));
}

void CComPortSetup::SetFlowControl(const std::string& text) {
    // A text outside the allowed list is ignored, yet the view is still notified of the value that
    // was kept.
    if (IsOneOf(text, kFlowControlTexts))
        flowControl_ = text;
    NotifyValues();
}

void CComPortSetup::SetDataBits(const std::string& text) {
    if (IsOneOf(text, kDataBitsTexts))
        dataBits_ = text;
    NotifyValues();
}

void CComPortSetup::SetParity(const std::string& text) {
    if (IsOneOf(text, kParityTexts))
        parity_ = text;
    NotifyValues();
}

void CComPortSetup::SetStopBits(const std::string& text) {
    if (IsOneOf(text, kStopBitsTexts))
        stopBits_ = text;
    NotifyValues();
}

SPortSettings CComPortSetup::GetPortSettings() const {
    SPortSettings s;
    // Any text not matched here falls back to one stop bit; unmatched parity falls back to none.
    if (stopBits_ == "1.5")
        s.stopBits = kStopOneAndHalf;
    else if (stopBits_ == "2")
        s.stopBits = kStopTwo;
    else
        s.stopBits = kStopOne;
    // An empty or non-numeric baud text yields 0.
    s.baudRate = LeadingNumber<std::uint32_t>(baud_);
    if (parity_ == "EVEN")
        s.parity = kParityEven;
    else if (parity_ == "ODD")
        s.parity = kParityOdd;
    else if (parity_ == "MARK")
        s.parity = kParityMark;
    else if (parity_ == "SPACE")
        s.parity = kParitySpace;
    else
        s.parity = kParityNone;
    const bool xonXoff = flowControl_ == " Xon / Xoff";
    // Xon/Xoff is set for both directions at once.
    s.xonXoffOut = xonXoff;
    s.xonXoffIn = xonXoff;
    s.ctsOutFlow = flowControl_ == "HARDWARE";
    // RTS is always enabled whatever the flow control.
    s.rtsControl = kRtsEnable;
    s.dataBits = LeadingNumber<std::uint8_t>(dataBits_);
    return s;
}

std::string CComPortSetup::CommandCharHex() const {
    if (commandChar_.empty())
        return {};
    // The first character is shown in uppercase hex without a prefix: '+' gives "2B".
    return Format("%X", static_cast<unsigned char>(commandChar_[0]));
}

void CComPortSetup::SetCommandChar(const std::string& text) {
    // Only the first character is kept; an empty text is allowed and means the default.
    commandChar_ = text.substr(0, 1);
    NotifyValues();
}

void CComPortSetup::SetGuardTimeBefore(const std::string& text) {
    guardTimeBefore_ = text;
    NotifyValues();
}

void CComPortSetup::SetGuardTimeAfter(const std::string& text) {
    guardTimeAfter_ = text;
    NotifyValues();
}

void CComPortSetup::SetResponseTimeout(std::uint32_t ms) {
    responseTimeout_ = ms;
    NotifyValues();
}

std::uint32_t CComPortSetup::GetResponseTimeout() const {
    // A stored 0 reads as 1000 ms.
    return responseTimeout_ == 0 ? kDefaultResponseTimeout : responseTimeout_;
}

// The guard time after is the response time-out: the guard-time-after edit is only shown.
SCommandTiming CComPortSetup::GetCommandTiming() const {
    SCommandTiming timing;
    // The time-out is clamped to 16 bits: 70000 ms becomes 65535.
    timing.guardTimeAfter =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(GetResponseTimeout(), 0xFFFF));
    // Only an empty text gets the 10 ms default; non-numeric text such as "x" gives 0.
    timing.guardTimeBefore = guardTimeBefore_.empty()
                                 ? kEmptyGuardTimeBefore
                                 : LeadingNumber<std::uint16_t>(guardTimeBefore_);
    timing.commandChar = commandChar_.empty() ? kDefaultCommandChar : commandChar_[0];
    return timing;
}

bool CComPortSetup::ApiMode() const {
    // These flags live on the application object, so setters write there and every reader sees the
    // change.
    return TheApp().apiMode != 0;
}
bool CComPortSetup::ApiEscape() const {
    return TheApp().apiEscape != 0;
}
bool CComPortSetup::NoBaudChange() const {
    return TheApp().noBaudChange != 0;
}

void CComPortSetup::SetApiMode(bool on) {
    TheApp().apiMode = on ? 1 : 0;
    NotifyValues();
}

void CComPortSetup::SetApiEscape(bool on) {
    TheApp().apiEscape = on ? 1 : 0;
    NotifyValues();
}

void CComPortSetup::SetNoBaudChange(bool on) {
    TheApp().noBaudChange = on ? 1 : 0;
    NotifyValues();
}

// The user ports of earlier runs join the list; a saved port that is no longer in it (an
// unplugged adapter) leaves no entry selected.
void CComPortSetup::LoadSettings(const std::string& section) {
    SSetupSettings s = LoadSetupSettings(setupFile_, section);
    // Saved user ports are added only when they yield a port name and are not already listed.
    for (const std::string& entry : s.userPorts)
        if (!PortNameFromEntry(entry).empty() &&
            std::find(ports_.begin(), ports_.end(), entry) == ports_.end())
            ports_.push_back(entry);
    auto found = std::find(ports_.begin(), ports_.end(), s.currentPort);
    // An adapter named by its by-id link keeps the link when it comes back under another
    // ttyUSB number, though the rest of its entry changed.
    if (found == ports_.end() && !PortNameFromEntry(s.currentPort).empty())
        found = std::find_if(ports_.begin(), ports_.end(), [&](const std::string& entry) {
            return PortNameFromEntry(entry) == PortNameFromEntry(s.currentPort);
        });
    // An empty saved port, or one matched neither by text nor by port name, leaves nothing
    // selected.
    selected_ = s.currentPort.empty() || found == ports_.end()
                    ? -1
                    : static_cast<int>(found - ports_.begin());
    // The baud text is taken as saved; the other settings are checked, so an invalid saved value
    // keeps the default from Start.
    baud_ = s.baud;
    if (IsOneOf(s.flowControl, kFlowControlTexts))
        flowControl_ = s.flowControl;
    if (IsOneOf(s.dataBits, kDataBitsTexts))
        dataBits_ = s.dataBits;
    if (IsOneOf(s.parity, kParityTexts))
        parity_ = s.parity;
    if (IsOneOf(s.stopBits, kStopBitsTexts))
        stopBits_ = s.stopBits;
    NotifyPorts();
    NotifyValues();
}

std::error_code CComPortSetup::SaveSettings(const std::string& section) const {
    SSetupSettings s;
    // Any entry containing "User " is saved as a user port.
    for (const std::string& entry : ports_)
        if (entry.find("User ") != std::string::npos)
            s.userPorts.push_back(entry);
    s.currentPort = SelectedEntry();
    s.baud = baud_;
    s.flowControl = flowControl_;
    s.dataBits = dataBits_;
    s.parity = parity_;
    s.stopBits = stopBits_;
    // The folder is created first; its error is returned without writing.
    if (std::error_code error = EnsureFolder(setupFile_.parent_path()))
        return error;
    return SaveSetupSettings(setupFile_, s, section);
}

void CComPortSetup::ShowPage(SetupPage page) {
    // Leaving the network page with pending changes shows the message once, before the switch.
    if (page_ == SetupPage::NetworkInterface && page != page_ && networkChanges_ &&
        networkChanges_())
        Host().MessageBox(kNetworkChangesText, kNetworkChangesCaption, MsgButtons::Ok);
    page_ = page;
    // The user list is refilled each time its page is shown.
    if (page == SetupPage::UserComPorts)
        userPorts_.Refill();
    NotifyPages();
}

UserPortAdd CComPortSetup::AddUserPort(const std::string& text) {
    UserPortAdd result = userPorts_.Add(text);
    if (result == UserPortAdd::Added) {
        // A new user port joins the main list at its end and does not change the current
        // selection.
        ports_.push_back(userPorts_.LastAdded());
        NotifyPorts();
    }
    // Pages are notified for every result, so the view can redraw the edit and list.
    NotifyPages();
    return result;
}

void CComPortSetup::SelectUserPort(int index) {
    userPorts_.Select(index);
    NotifyPages();
}

void CComPortSetup::DeleteUserPort() {
    std::string removed = userPorts_.DeleteSelected();
    // An empty result means nothing was deleted, and the port list is left alone.
    if (!removed.empty()) {
        // The port in use stays selected unless it is the one removed.
        const std::string selected = SelectedEntry();
        auto found = std::find(ports_.begin(), ports_.end(), removed);
        if (found != ports_.end())
            ports_.erase(found);
        found = std::find(ports_.begin(), ports_.end(), selected);
        // With ports A, User X, B, B selected and User X removed, B is reselected at index 1; if
        // the removed port was selected, the first entry is chosen, or none if the list is empty.
        SelectPort(selected != removed && found != ports_.end()
                       ? static_cast<int>(found - ports_.begin())
                   : ports_.empty() ? -1
                                    : 0);
    }
    NotifyPages();
}

void CComPortSetup::NotifyPorts() const {
    // Without a view, each notification does nothing.
    if (view_)
        view_->PortListChanged();
}

void CComPortSetup::NotifyValues() const {
    if (view_)
        view_->ValuesChanged();
}

void CComPortSetup::NotifyPages() const {
    if (view_)
        view_->PagesChanged();
}
