// The main window: four tabs over one shared modem exchange, the port status line with its
// port and baud menus, the USB adapter button, the menus and the output windows.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "app/MainDlg.h"
#include "config/DescriptorCatalogue.h"

class CAdvancedConfigure;
class CAdvancedConfigureDlg;
class CComPortSetupDlg;
class CRadioControlDlg;
class COutputDlg;
class CTesmarLogic;
class CTerminal;
class CTerminalDlg;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;

inline constexpr const char* kMakerWebPage = "https://www.haldenradio.com/";
inline constexpr const char* kUnsavedEditsText =
    "Values changed on the Modem Configuration tab have been neither written to the modem nor "
    "saved to a profile.\nClose and lose them?";
inline constexpr const char* kNoBrowserText = "No web browser could be started. The web page is:";

class CTesmarDlg : public QDialog, public CMainDlg {
    Q_OBJECT

  public:
    // folders: where the Modem Configuration tab looks for descriptors.
    explicit CTesmarDlg(CTesmarLogic& logic, const SDescriptorFolders& folders = {},
                        QWidget* parent = nullptr);
    ~CTesmarDlg() override;

    // Services to the pages.
    void ShowOutput(const std::string& text, Colour colour) override;
    void ShowReceivePage() override;
    void EnableTabs(bool enable) override;
    void ShowTerminalTab() override;
    void SetLoopBack(bool loopBack) override;
    bool ShowHelpFile(const std::string& fileName, bool clear) override;
    void ShowModemVersion(std::uint32_t version) override;
    void RefreshPortStatus() override;
    void ShowModemStatus(const std::string& text) override;

    // Runs Test / Query for the PC Settings tab (its button lands here).
    void RunTestQuery();
    // The modem name for a type code and firmware version, for Test / Query.
    void SetModemNameLookup(
        std::function<std::string(const std::string&, const std::string&)> lookup) {
        modemName_ = std::move(lookup);
    }

    QTabWidget* Tabs() const { return tabs_; }
    CComPortSetupDlg* PcSettingsPage() const { return pcSettings_; }
    CAdvancedConfigureDlg* ConfigurationPage() const { return configurationPage_; }
    CAdvancedConfigure& Configuration() const { return *configuration_; }
    CRadioControlDlg* RangeTestPage() const { return rangeTestPage_; }
    CTerminalDlg* TerminalPage() const { return terminalPage_; }
    CTerminal& Terminal() const { return *terminal_; }
    COutputDlg* MainOutput() const { return outputs_[0]; }
    QLabel* PortNameLabel() const { return portName_; }
    QLabel* StatusLabel() const { return status_; }
    QPushButton* UsbButton() const { return usbButton_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    // The menus that clicking the port name and the status line pop up.
    QMenu* BuildPortMenu();
    QMenu* BuildBaudMenu();

  public slots:
    void ShowAbout();
    void OpenWebPage();

  protected:
    // Asks first when the tree holds values neither written nor saved.
    void done(int result) override;
    // Escape belongs to the editors and pop-ups: it never closes the main window.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void TabChanged(int index);
    void Redraw();
    void PopUp(QMenu* menu);

    CTesmarLogic& logic_;
    QTabWidget* tabs_ = nullptr;
    CComPortSetupDlg* pcSettings_ = nullptr;
    std::unique_ptr<CAdvancedConfigure> configuration_;
    CAdvancedConfigureDlg* configurationPage_ = nullptr;
    CRadioControlDlg* rangeTestPage_ = nullptr;
    std::unique_ptr<CTerminal> terminal_;
    CTerminalDlg* terminalPage_ = nullptr;
    QLabel* portName_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* usbButton_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    std::array<QMenu*, 3> menus_{};
    std::array<COutputDlg*, 3> outputs_{};
    std::function<std::string(const std::string&, const std::string&)> modemName_;
    bool testQueryRunning_ = false;
};
