// A live chart of the range test: the share of good packets so far and the RSSI of each
// packet, over the packet number, drawn from the statistics' per-packet records.
#pragma once

#include <QWidget>
#include <cstddef>

#include "rangetest/RangeStats.h"

class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

class CRangeChartDlg : public QWidget {
    Q_OBJECT

  public:
    explicit CRangeChartDlg(CRangeStats& stats, QWidget* parent = nullptr);

    // Adds the packets judged since the last call; starts over after a reset.
    void Refresh();
    int PointCount() const;
    int RssiPointCount() const;

  private:
    CRangeStats& stats_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QLineSeries* percent_ = nullptr;
    QScatterSeries* rssi_ = nullptr;
    QValueAxis* packets_ = nullptr;
    std::size_t shown_ = 0;
    std::uint64_t resets_ = 0;
    // The RSSI of the last packet drawn, which may come after the packet itself.
    bool lastHasRssi_ = true;
    std::uint32_t good_ = 0;
    std::uint32_t judged_ = 0;
};
