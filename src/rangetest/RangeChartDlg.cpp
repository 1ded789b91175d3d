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

void CRangeChartDlg::Refresh() {
    const std::vector<SPacketRecord> records = stats_.Records();
    if (records.size() < shown_) {
        percent_->clear();
        rssi_->clear();
        shown_ = 0;
        good_ = judged_ = 0;
    }
    QList<QPointF> percentPoints;
    QList<QPointF> rssiPoints;
    for (std::size_t i = shown_; i < records.size(); ++i) {
        const SPacketRecord& r = records[i];
        ++judged_;
        good_ += r.result == PacketResult::Good;
        const double x = static_cast<double>(judged_);
        percentPoints.append(QPointF(x, 100.0 * good_ / judged_));
        if (r.rssi)
            rssiPoints.append(QPointF(x, *r.rssi));
    }
    // The RSSI of the last packet may have come after it was drawn.
    if (shown_ > 0 && shown_ <= records.size() && records[shown_ - 1].rssi &&
        (rssi_->count() == 0 || rssi_->at(rssi_->count() - 1).x() < static_cast<double>(shown_)))
        rssi_->append(static_cast<double>(shown_), *records[shown_ - 1].rssi);
    shown_ = records.size();
    percent_->append(percentPoints);
    rssi_->append(rssiPoints);
    packets_->setRange(0, std::max<double>(10, static_cast<double>(judged_)));
}

int CRangeChartDlg::PointCount() const {
    return static_cast<int>(percent_->count());
}
