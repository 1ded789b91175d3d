// The main window over a temporary home folder that holds a copy of the demo update folder,
// for window tests of the Modem Configuration tab; and the screenshot helper.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/QtHost.h"
#include "app/TesmarDlg.h"
#include "app/TesmarLogic.h"
#include "pcsettings/ComPortSetup.h"
#include "support/TempFolder.h"

class CAdvancedConfigure;
class CSimModem;
class CAdvancedConfigureDlg;
class QWidget;

// The bundled demo update folder of the source tree.
std::filesystem::path DemoUpdateFolder();
// Copies the demo update folder to home/update.
void CopyDemoDescriptors(const std::filesystem::path& home);
// The descriptor folders of a home folder: its update folder's sub-folders.
SDescriptorFolders HomeFolders(const std::filesystem::path& home);
// Saves the widget as screenshots/<name>.png in the working folder.
void SaveScreenshot(QWidget* widget, const QString& name);

class CMainWindowHarness {
  public:
    // ports: the PC Settings port list. The window is built, and shown unless a modal run
    // is to show it.
    explicit CMainWindowHarness(std::vector<std::string> ports = {}, bool show = true);
    ~CMainWindowHarness();

    const CTempFolder& Home() const { return home_; }
    CComPortSetup& PcSettings() { return pc_; }
    CTesmarLogic& Logic() { return *logic_; }
    CTesmarDlg& Window() { return *window_; }
    CAdvancedConfigure& Configuration() { return window_->Configuration(); }
    CAdvancedConfigureDlg& ConfigurationPage() { return *window_->ConfigurationPage(); }
    // Selects the Modem Configuration tab.
    void ShowConfigurationTab();

  private:
    CQtHost host_;
    CHostScope scope_{host_};
    CTempFolder home_;
    CComPortSetup pc_;
    std::unique_ptr<CTesmarLogic> logic_;
    std::unique_ptr<CTesmarDlg> window_;
};

// A simulated Varro 2.4 with firmware 10A5 that serves the demo descriptor's parameters on
// "sim:<name>" while it lives.
class CSimulatedVarro {
  public:
    explicit CSimulatedVarro(std::string name);
    ~CSimulatedVarro();
    CSimulatedVarro(const CSimulatedVarro&) = delete;
    CSimulatedVarro& operator=(const CSimulatedVarro&) = delete;

    CSimModem& Modem() { return *modem_; }
    // The PC Settings port list entry.
    std::string PortEntry() const { return "Simulated Varro modem (sim:" + name_ + ")"; }

  private:
    std::string name_;
    std::shared_ptr<CSimModem> modem_;
};

// The simulated modem's port (the first entry) with guard times to match its 100 ms.
void UseSimulatedPort(CMainWindowHarness& harness);
