// The "Scan" window: a Wi-Fi modem scans for access points, the list shows them, and "Select
// AP" joins the chosen one. Scans and joins run on a worker thread with a radio of the
// window's own (set up like the tab's), so the window and the tab stay responsive.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <thread>

#include "modem/Radio.h"
#include "wifi/WifiScan.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CWifiScanDlg : public QDialog {
    Q_OBJECT

  public:
    // source: the tab's radio, whose port and settings the window's radio takes at each run.
    explicit CWifiScanDlg(CRadio& source, QWidget* parent = nullptr);
    ~CWifiScanDlg() override;

    void StartScan();
    void SelectAp();
    bool Busy() const { return busy_; }
    void SetJoinLimits(const SJoinLimits& limits) { scan_.SetJoinLimits(limits); }

    QTreeWidget* List() const { return list_; }
    QLineEdit* KeyEdit() const { return key_; }
    QGroupBox* KeyFrame() const { return keyFrame_; }
    QPushButton* ScanButton() const { return scanButton_; }
    QPushButton* SelectButton() const { return selectButton_; }
    QPushButton* DoneButton() const { return doneButton_; }
    QLabel* Status() const { return status_; }

  signals:
    // A scan or join has ended and its messages have been shown.
    void finished();

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void RunInBackground(const QString& status, std::function<void()> work,
                         std::function<void()> done);
    void SetBusy(bool busy, const QString& status);
    void ShowScan(ScanOutcome outcome);
    void SelectionChanged();
    void SizeColumns();

    CRadio& source_;
    CRadio radio_;
    CWifiScan scan_{radio_};
    QTreeWidget* list_ = nullptr;
    QGroupBox* keyFrame_ = nullptr;
    QLineEdit* key_ = nullptr;
    QPushButton* scanButton_ = nullptr;
    QPushButton* selectButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QLabel* status_ = nullptr;
    std::thread worker_;
    std::atomic<bool> workerDone_{true};
    bool busy_ = false;
    bool scannedOnce_ = false;
};
