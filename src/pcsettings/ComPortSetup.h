// The PC Settings tab without its window: the port list, the host-side serial settings, the
// command-mode timing and the API flags, kept between runs in Setup.ini.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "pcsettings/UserComPorts.h"
#include "serial/PortSettings.h"

class CComPortSetupView;

inline constexpr const char* kFlowControlTexts[] = {"NONE", "HARDWARE", " Xon / Xoff"};
inline constexpr const char* kDataBitsTexts[] = {"5", "6", "7", "8"};
inline constexpr const char* kParityTexts[] = {"NONE", "ODD", "EVEN", "MARK", "SPACE"};
inline constexpr const char* kStopBitsTexts[] = {"1", "1.5", "2"};

inline constexpr const char* kNetworkChangesText =
    "Ethernet com port settings have been modified.  Use the 'Apply' button to save changes.";
inline constexpr const char* kNetworkChangesCaption = "Changes detected";

enum class SetupPage { HostSetup, UserComPorts, NetworkInterface };

struct SCommandTiming {
    std::uint16_t guardTimeAfter = 1000;   // ms
    std::uint16_t guardTimeBefore = 1000;  // ms
    char commandChar = '+';
};

class CComPortSetup {
  public:
    using PortListSource = std::function<std::vector<std::string>()>;
    using UsbAdapterCallback = std::function<void(bool showButton)>;
    using ChangesCheck = std::function<bool()>;

    // The machine's serial ports and the redirected ports as list entries.
    static std::vector<std::string> SystemPortList();
    // The machine's ports followed by further entries (the demo modems).
    static PortListSource SystemPortListWith(std::vector<std::string> extra);

    // setupFile empty: Setup.ini in the home folder.
    explicit CComPortSetup(PortListSource ports = SystemPortList,
                           std::filesystem::path setupFile = {});

    void SetView(CComPortSetupView* view) { view_ = view; }
    // Told at every port selection whether the main window shows its USB adapter button.
    void SetUsbAdapterCallback(UsbAdapterCallback callback) { usbAdapter_ = std::move(callback); }
    // Asked when the "Network Interface" page is left whether it holds unsaved changes.
    void SetNetworkChangesCheck(ChangesCheck check) { networkChanges_ = std::move(check); }

    // The tab starts: fills the port list, sets the defaults, loads Setup.ini ("RADIO1") and
    // hands the user entries to the "User Com Ports" page.
    void Start();

    // Port list.
    const std::vector<std::string>& Ports() const { return ports_; }
    // Asks the source again (after redirected ports changed); user entries and the selected
    // entry stay.
    void RefreshPorts();
    int SelectedPort() const { return selected_; }
    std::string SelectedEntry() const;
    // Selects an entry (an index outside the list clears the selection) and applies the
    // USB adapter rule.
    void SelectPort(int index);
    // The port name of the selected entry; false when none is selected or it is "NONE".
    bool GetPortName(std::string& name) const;

    // Serial settings, as the controls show them.
    const std::string& Baud() const { return baud_; }
    const std::string& FlowControl() const { return flowControl_; }
    const std::string& DataBits() const { return dataBits_; }
    const std::string& Parity() const { return parity_; }
    const std::string& StopBits() const { return stopBits_; }
    void SetBaud(const std::string& text);
    void SelectBaud(unsigned rate);
    // Texts outside the control's list are not taken.
    void SetFlowControl(const std::string& text);
    void SetDataBits(const std::string& text);
    void SetParity(const std::string& text);
    void SetStopBits(const std::string& text);
    SPortSettings GetPortSettings() const;

    // Command-mode settings.
    const std::string& CommandChar() const { return commandChar_; }
    // "%X" of the command character, empty when there is none.
    std::string CommandCharHex() const;
    const std::string& GuardTimeBefore() const { return guardTimeBefore_; }
    const std::string& GuardTimeAfter() const { return guardTimeAfter_; }
    std::uint32_t ResponseTimeoutValue() const { return responseTimeout_; }
    // Keeps at most the first character.
    void SetCommandChar(const std::string& text);
    void SetGuardTimeBefore(const std::string& text);
    void SetGuardTimeAfter(const std::string& text);
    void SetResponseTimeout(std::uint32_t ms);
    // The response time-out, 1000 ms when it is 0.
    std::uint32_t GetResponseTimeout() const;
    SCommandTiming GetCommandTiming() const;

    // Check boxes; their states live in the application object.
    bool ApiMode() const;
    bool ApiEscape() const;
    bool ApiEscapeEnabled() const { return ApiMode(); }
    bool NoBaudChange() const;
    void SetApiMode(bool on);
    void SetApiEscape(bool on);
    void SetNoBaudChange(bool on);

    // Setup.ini.
    void LoadSettings(const std::string& section);
    std::error_code SaveSettings(const std::string& section) const;
    const std::filesystem::path& SetupFile() const { return setupFile_; }

    // Page tabs and the "User Com Ports" page.
    SetupPage CurrentPage() const { return page_; }
    void ShowPage(SetupPage page);
    const CUserComPorts& UserPorts() const { return userPorts_; }
    UserPortAdd AddUserPort(const std::string& text);
    void SelectUserPort(int index);
    // Deletes the page's selected entry and removes it from the port list.
    void DeleteUserPort();

  private:
    void NotifyPorts() const;
    void NotifyValues() const;
    void NotifyPages() const;

    PortListSource source_;
    std::filesystem::path setupFile_;
    CComPortSetupView* view_ = nullptr;
    UsbAdapterCallback usbAdapter_;
    ChangesCheck networkChanges_;

    std::vector<std::string> ports_;
    int selected_ = -1;
    std::string baud_ = "9600";
    std::string flowControl_ = "NONE";
    std::string dataBits_ = "8";
    std::string parity_ = "NONE";
    std::string stopBits_ = "1";
    std::string commandChar_ = "+";
    std::string guardTimeBefore_ = "1000";
    std::string guardTimeAfter_ = "1000";
    std::uint32_t responseTimeout_ = 1000;

    SetupPage page_ = SetupPage::HostSetup;
    CUserComPorts userPorts_;
};
