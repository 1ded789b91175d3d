// The main window without its window: the shared modem exchange, the current tab, the
// title and port status line, the port and baud menus and the USB adapter path.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modem/Radio.h"

class CComPortSetup;
class CTesmarApp;

enum MainTab : int {
    kTabPcSettings = 0,
    kTabRangeTest = 1,
    kTabTerminal = 2,
    kTabModemConfiguration = 3
};
inline constexpr const char* kMainTabNames[] = {"PC Settings", "Range Test", "Terminal",
                                                "Modem Configuration"};
inline constexpr const char* kRangeTestTabNames[] = {"Transmit", "Receive"};

// The path of the Pendrel USB adapter, chosen by the RTS and DTR modes of the port.
enum class UsbPath { Hidden, Merrow, Varro, VaDout, MeDout };

// Menu command numbers: port entries and baud rates by index.
inline constexpr int kPortCommandFirst = 1280;
inline constexpr int kPortCommandLast = 1535;
inline constexpr int kBaudCommandFirst = 1024;
inline constexpr int kBaudCommandLast = 1279;

inline constexpr const char* kUsbButtonTip =
    "Press this button to toggle Pendrel USB connection between VARRO and MERROW.Terminal tab "
    "adds two additional selections which allow USB to monitor DOUT";

class CTesmarLogic {
  public:
    CTesmarLogic(CComPortSetup& pcSettings, CTesmarApp& app);

    CRadio& Radio() { return radio_; }
    CComPortSetup& PcSettings() { return pcSettings_; }

    // Keeps the port loaded from Setup.ini, else selects the entry beginning with "NONE",
    // else the first one; then tab 0.
    void Start();
    // Applies the PC settings to the shared modem exchange and makes index the current tab.
    void ChangeTab(int index);
    int CurrentTab() const { return tab_; }

    // " 115200 8-E-1  FLOW:HW  " for the PC settings now in force.
    std::string PortStatus() const;
    // "[port] title".
    std::string Title() const;
    // The status line: the port status, or what a page added to it.
    const std::string& StatusLine() const { return statusLine_; }
    const std::string& PortName() const { return portName_; }
    void RefreshPortStatus();
    void ShowModemVersion(std::uint32_t version);
    void ShowModemStatus(const std::string& text);

    // USB adapter button.
    void SetUsbAdapterPresent(bool present);
    UsbPath UsbAdapterPath() const { return usbPath_; }
    // "Merrow", "Varro", "VA DOUT", "ME DOUT"; empty while hidden.
    std::string UsbButtonLabel() const;
    void PressUsbButton();

    // Port and baud menus; none while a page has locked the tabs for an operation.
    bool MenusOffered() const;
    void SetTabsLocked(bool locked) { tabsLocked_ = locked; }
    std::vector<std::string> PortMenu() const;
    int CheckedPort() const;
    std::vector<unsigned> BaudMenu() const;
    int CheckedBaud() const;
    // A command from one of the menus (ignored when the menus are not offered).
    void MenuCommand(int command);
    // Told when a page reopens the port after a change (the terminal, the configuration).
    void SetPortReopen(std::function<void(int tab, bool portChanged)> reopen) {
        reopen_ = std::move(reopen);
    }
    // Told whenever the title or the status line changed.
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // The window closes: the PC settings are written to Setup.ini.
    void Close();

  private:
    void ApplyUsbPath();
    void Changed() const;

    CComPortSetup& pcSettings_;
    CTesmarApp& app_;
    CRadio radio_;
    int tab_ = kTabPcSettings;
    bool tabsLocked_ = false;
    std::string portName_;
    std::string statusLine_;
    UsbPath usbPath_ = UsbPath::Hidden;
    std::function<void(int, bool)> reopen_;
    std::function<void()> changed_;
};
