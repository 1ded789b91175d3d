// The "PC Settings" tab: a view over CComPortSetup with its "Host Setup", "User Com Ports"
// and "Network Interface" pages.
#pragma once

#include <QWidget>

#include "pcsettings/ComPortSetupView.h"

class CAddComPortDlg;
class CComPortSetup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class CComPortSetupDlg : public QWidget, public CComPortSetupView {
    Q_OBJECT

  public:
    // Starts the logic (port list, Setup.ini) and shows it.
    explicit CComPortSetupDlg(CComPortSetup& setup, QWidget* parent = nullptr);
    ~CComPortSetupDlg() override;

    // Where the Ethernet com port page puts its controls.
    QWidget* NetworkInterfacePage() const { return networkPage_; }
    // "Test  / Query" is off while its window is open.
    void SetTestQueryEnabled(bool enabled);

    void PortListChanged() override;
    void ValuesChanged() override;
    void PagesChanged() override;

  signals:
    // "Test  / Query" was pressed.
    void testQueryRequested();

  private:
    QWidget* BuildHostSetup();

    CComPortSetup& setup_;
    QTabWidget* pages_ = nullptr;
    CAddComPortDlg* userPorts_ = nullptr;
    QWidget* networkPage_ = nullptr;
    QListWidget* portList_ = nullptr;
    QComboBox* baud_ = nullptr;
    QComboBox* flowControl_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QLineEdit* commandChar_ = nullptr;
    QLineEdit* commandCharHex_ = nullptr;
    QLineEdit* guardTimeBefore_ = nullptr;
    QLineEdit* guardTimeAfter_ = nullptr;
    QLineEdit* responseTimeout_ = nullptr;
    QCheckBox* apiMode_ = nullptr;
    QCheckBox* apiEscape_ = nullptr;
    QCheckBox* noBaudChange_ = nullptr;
    QPushButton* testQuery_ = nullptr;
};
