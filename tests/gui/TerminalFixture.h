// The main window with its Terminal tab shown on one port, and what tests read off the tab.
#pragma once

#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "MainWindowHarness.h"

class CRichEditCtrlEx;
class CSimModem;
class CTerminal;
class CTerminalDlg;
class QCheckBox;
class QPushButton;

// The colour of the character at the position of the pane.
QColor ColourAt(CRichEditCtrlEx* pane, int position);

// Registers a simulated modem for the scope.
class CSimModemRegistration {
  public:
    CSimModemRegistration(std::string name, std::shared_ptr<CSimModem> modem);
    ~CSimModemRegistration();

  private:
    std::string name_;
};

class CTerminalTab {
  public:
    // port: a device path or a "sim:" name; the Terminal tab is selected at once.
    explicit CTerminalTab(const std::string& port, bool echoOff = false);
    ~CTerminalTab();

    CMainWindowHarness& Harness() { return *harness_; }
    CTerminalDlg& Page();
    CTerminal& Terminal();
    QPushButton* Button(const char* name);
    QCheckBox* Box(const char* name);
    // Clicks the box on its tick mark, as a user does.
    void Click(QCheckBox* box);
    // Whether the lamp is lit.
    bool Lamp(const char* name);
    QString Text();
    QString Hex();
    QString StatusLine();

    // Waits with the event loop running; false (and a test failure naming what) on time-out.
    bool WaitFor(const std::function<bool()>& done, const char* what, int timeoutMs = 10000);
    bool WaitForCount(int count);
    bool WaitForLamps(bool cts, bool dsr, bool cd);

  private:
    std::unique_ptr<CMainWindowHarness> harness_;
};
