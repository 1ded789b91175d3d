// The statistics panel of the range test: good and bad counts, the percentage with its bar,
// the transmit failures, and the RSSI with its bar and the box that switches it on.
#pragma once

#include <QWidget>

#include "rangetest/RangeStats.h"

class QCheckBox;
class QLabel;
class QProgressBar;

class CStatsDlg : public QWidget {
    Q_OBJECT

  public:
    explicit CStatsDlg(CRangeStats& stats, QWidget* parent = nullptr);

    // Shows the counters as they are now (on the window's thread).
    void Refresh();
    bool RssiEnabled() const;
    void ForceRssi(bool on);
    void EnableControls(bool enable);

    QLabel* GoodLabel() const { return good_; }
    QLabel* BadLabel() const { return bad_; }
    QLabel* PercentLabel() const { return percent_; }
    QProgressBar* PercentBar() const { return percentBar_; }
    QLabel* RssiLabel() const { return rssi_; }
    QProgressBar* RssiBar() const { return rssiBar_; }
    QCheckBox* RssiBox() const { return rssiBox_; }

  private:
    void ShowRssiEnabled(bool on);

    CRangeStats& stats_;
    QLabel* good_ = nullptr;
    QLabel* bad_ = nullptr;
    QLabel* percent_ = nullptr;
    QProgressBar* percentBar_ = nullptr;
    QLabel* cca_ = nullptr;
    QLabel* ack_ = nullptr;
    QLabel* purge_ = nullptr;
    QCheckBox* rssiBox_ = nullptr;
    QLabel* rssi_ = nullptr;
    QProgressBar* rssiBar_ = nullptr;
};
