// The Range Test tab: the run's settings, Start/Stop, the "Transmit" page with the packet
// (or the API transmit frame) and the "Receive" page with the statistics, the live chart and
// "Save Results...". The run itself is CRangeTest on its worker; what it reports reaches
// this window through queued signals.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "rangetest/RangeStats.h"
#include "rangetest/RangeTest.h"
#include "rangetest/RangeTestView.h"

class CDialogSetupAPITxFrame;
class CEditSendData;
class COutput;
class CRadio;
class CRangeChartDlg;
class CStatsDlg;
class CTransmitDlg;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;

class CRadioControlDlg : public QWidget, public CRangeTestView {
    Q_OBJECT

  public:
    // output: the main output window, which runs clear and fill.
    CRadioControlDlg(CRadio& radio, COutput& output, QWidget* parent = nullptr);
    // Ends a run and its worker before the controls go.
    ~CRadioControlDlg() override;

    // "&Start" / "&Stop".
    void StartStop();
    void ClearStats();
    void ToggleAdvanced();
    // The menu command that shows or hides the "Rx" and "Tx" modes.
    void ToggleRxTxModes();
    void AddMenuCommands(QMenu* menu, QAction* before);
    // The main window's services: lock or unlock its tabs, clear and show the output window.
    void SetMainServices(std::function<void(bool)> enableTabs, std::function<void()> clearOutput);
    void SelectReceivePage();
    // At every tab change: the API transmit frame panel in API mode, else the data panel
    // and the packet.
    void ShowTransmitPanels();
    void SetLoopBack(bool loopBack);
    // "Save Results...": one CSV line per packet; false (after telling the user) on failure.
    void SaveResults();
    bool SaveResultsTo(const QString& path);

    CRangeTest& Test() { return *test_; }
    CRangeStats& Stats() { return stats_; }
    CStatsDlg* StatsPanel() const { return statsPanel_; }
    CRangeChartDlg* Chart() const { return chart_; }
    CTransmitDlg* TransmitPanel() const { return transmitPanel_; }
    CDialogSetupAPITxFrame* ApiFramePanel() const { return apiPanel_; }
    CEditSendData* PacketEdit() const { return packet_; }
    QTabWidget* SubTabs() const { return subTabs_; }
    QPushButton* StartButton() const { return start_; }
    bool LoopBack() const { return loopBack_; }

    // CRangeTestView, called on the worker.
    void AppendOutput(const std::string& text, Colour colour) override;
    void ClearOutput() override;
    void ShowReceivePage() override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowNotice(const std::string& text) override;
    void RunEnded() override;

  signals:
    void outputAppended(const QByteArray& text, unsigned colour);
    void outputCleared();
    void receivePageWanted();
    void messageWanted(const QByteArray& text, const QByteArray& caption);
    void noticeWanted(const QByteArray& text);
    void runFinished();
    void statsChanged();

  private:
    SRangeSettings ReadSettings() const;
    void SetOptionsEnabled(bool enable);
    void RefreshStats();
    void FinishRun();

    CRadio& radio_;
    std::function<void(bool)> enableTabs_;
    std::function<void()> clearOutput_;
    COutput& output_;
    CRangeStats stats_;
    std::unique_ptr<CRangeTest> test_;
    std::atomic<bool> refreshPending_{false};
    bool loopBack_ = true;
    bool apiRun_ = false;
    bool rssiBeforeRun_ = false;

    QPushButton* start_ = nullptr;
    QRadioButton* loopBackMode_ = nullptr;
    QRadioButton* rxMode_ = nullptr;
    QRadioButton* txMode_ = nullptr;
    QPushButton* clearStats_ = nullptr;
    QPushButton* advanced_ = nullptr;
    QGroupBox* options_ = nullptr;
    QCheckBox* delay_ = nullptr;
    QLineEdit* delayMin_ = nullptr;
    QLineEdit* delayMax_ = nullptr;
    QCheckBox* stopAt_ = nullptr;
    QLineEdit* stopAtCount_ = nullptr;
    QCheckBox* stopOnError_ = nullptr;
    QLineEdit* receiveTimeout_ = nullptr;
    QLabel* notice_ = nullptr;
    QTabWidget* subTabs_ = nullptr;
    CEditSendData* packet_ = nullptr;
    CTransmitDlg* transmitPanel_ = nullptr;
    CDialogSetupAPITxFrame* apiPanel_ = nullptr;
    CStatsDlg* statsPanel_ = nullptr;
    CRangeChartDlg* chart_ = nullptr;
};
