// The range test's live chart.
#include "rangetest/RangeChartDlg.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

CRangeChartDlg::CRangeChartDlg(CRangeStats& stats, QWidget* parent)
    : QWidget(parent), stats_(stats) {
    setObjectName(QStringLiteral("rangeChart"));
    chart_ = new QChart;
    chart_->setMargins(QMargins(4, 4, 4, 4));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    percent_ = new QLineSeries(chart_);
    percent_->setName(QStringLiteral("Good packets (%)"));
    percent_->setPen(QPen(QColor(0, 150, 0), 2));
    rssi_ = new QScatterSeries(chart_);
    rssi_->setName(QStringLiteral("RSSI (dBm)"));
    rssi_->setMarkerSize(5);
    rssi_->setColor(QColor(0, 0, 255));
    rssi_->setBorderColor(QColor(0, 0, 255));
    chart_->addSeries(percent_);
    chart_->addSeries(rssi_);

    packets_ = new QValueAxis(chart_);
    packets_->setTitleText(QStringLiteral("Packet"));
    packets_->setLabelFormat(QStringLiteral("%d"));
    packets_->setRange(0, 10);
    auto* percentAxis = new QValueAxis(chart_);
    percentAxis->setRange(0, 100);
    percentAxis->setTitleText(QStringLiteral("%"));
    percentAxis->setLabelFormat(QStringLiteral("%d"));
    auto* rssiAxis = new QValueAxis(chart_);
    rssiAxis->setRange(SStatsDisplay::kRssiMin, SStatsDisplay::kRssiMax);
    rssiAxis->setTitleText(QStringLiteral("dBm"));
    rssiAxis->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(packets_, Qt::AlignBottom);
    chart_->addAxis(percentAxis, Qt::AlignLeft);
    chart_->addAxis(rssiAxis, Qt::AlignRight);
    percent_->attachAxis(packets_);
    percent_->attachAxis(percentAxis);
    rssi_->attachAxis(packets_);
    rssi_->attachAxis(rssiAxis);

    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

// Each call fetches only the records not yet drawn, plus the last drawn one again when its RSSI
// was still missing; the percentage and the RSSI are then appended for the new records, and the
// packet axis is widened to fit.
void CRangeChartDlg::Refresh() {
    std::uint64_t resets = 0;
    // One record back, for an RSSI that arrived after its packet was drawn.
    const std::size_t from = shown_ > 0 && !lastHasRssi_ ? shown_ - 1 : shown_;
    std::vector<SPacketRecord> records = stats_.RecordsFrom(from, resets);
    // A different reset count means the statistics were cleared since the last call. Both series
    // and all counters start over, and every record is fetched again from index 0, so nothing from
    // before the reset stays on the chart.
    if (resets != resets_) {
        resets_ = resets;
        percent_->clear();
        rssi_->clear();
        shown_ = 0;
        good_ = judged_ = 0;
        lastHasRssi_ = true;
        records = stats_.RecordsFrom(0, resets);
    } else if (from < shown_ && !records.empty()) {
        // The first record is the one already drawn at x = shown_, because record i sits at x = i
        // + 1. Only its RSSI is added here, and the record is dropped so it is not judged twice.
        // If it still has no RSSI, lastHasRssi_ stays false and it is fetched again on the next
        // call.
        if (records.front().rssi)
            rssi_->append(static_cast<double>(shown_), *records.front().rssi);
        lastHasRssi_ = records.front().rssi.has_value();
        records.erase(records.begin());
    }
    QList<QPointF> percentPoints;
    QList<QPointF> rssiPoints;
    for (const SPacketRecord& r : records) {
        ++judged_;
        good_ += r.result == PacketResult::Good;
        // Outside a reset, judged_ and shown_ grow together, so x is the one-based record index.
        // For example, 3 good out of 4 judged gives the percentage point (4, 75).
        const double x = static_cast<double>(judged_);
        percentPoints.append(QPointF(x, 100.0 * good_ / judged_));
        if (r.rssi)
            rssiPoints.append(QPointF(x, *r.rssi));
        lastHasRssi_ = r.rssi.has_value();
    }
    shown_ += records.size();
    // The points are gathered first and added with one append per series per call.
    percent_->append(percentPoints);
    rssi_->append(rssiPoints);
    // The axis never shows less than 0 to 10. After 25 packets it spans 0 to 25.
    packets_->setRange(0, std::max<double>(10, static_cast<double>(judged_)));
}

int CRangeChartDlg::PointCount() const {
    return static_cast<int>(percent_->count());
}

int CRangeChartDlg::RssiPointCount() const {
    // This can be lower than PointCount, since a packet without an RSSI has no point. A late RSSI
    // is appended after points further right, so this series is not ordered by x.
    return static_cast<int>(rssi_->count());
}
