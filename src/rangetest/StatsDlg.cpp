// The range test's statistics panel.
#include "rangetest/StatsDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Builds one counter label. It starts at "0", carries the given object name and is drawn bold in
// the given CSS colour, with a minimum width of 60 pixels.
QLabel* Value(const char* name, const char* colour, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour));
    label->setMinimumWidth(60);
    return label;
}

}  // namespace

// Lays the panel out top to bottom: the good, bad and percent grid, the transmit-failure group,
// the RSSI row and the RSSI bar. Nothing is read from the statistics here, so the labels show
// placeholders until the first Refresh.
CStatsDlg::CStatsDlg(CRangeStats& stats, QWidget* parent) : QWidget(parent), stats_(stats) {
    setObjectName(QStringLiteral("statsPanel"));
    const char* red = "rgb(255, 0, 0)";
    good_ = Value("good", "rgb(0, 150, 0)", this);
    bad_ = Value("bad", red, this);
    // The percent text starts at "100 %" while its bar starts empty; Refresh overwrites both.
    percent_ = new QLabel(QStringLiteral("100 %"), this);
    percent_->setObjectName(QStringLiteral("percent"));
    percentBar_ = new QProgressBar(this);
    percentBar_->setObjectName(QStringLiteral("percentBar"));
    percentBar_->setRange(0, 100);
    percentBar_->setValue(0);
    percentBar_->setTextVisible(false);

    auto* counts = new QGridLayout;
    counts->addWidget(new QLabel(QStringLiteral("Good"), this), 0, 0);
    counts->addWidget(good_, 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("Bad"), this), 1, 0);
    counts->addWidget(bad_, 1, 1);
    counts->addWidget(new QLabel(QStringLiteral("Percent"), this), 2, 0);
    counts->addWidget(percent_, 2, 1);
    // The percent bar sits on row 3 and spans both columns of the grid.
    counts->addWidget(percentBar_, 3, 0, 1, 2);

    auto* failures = new QGroupBox(QStringLiteral("TX Failures"), this);
    // These three labels and their captions belong to the group box, whose own grid lays them out.
    cca_ = Value("cca", red, failures);
    ack_ = Value("ack", red, failures);
    purge_ = Value("purge", red, failures);
    auto* failureRow = new QGridLayout(failures);
    failureRow->addWidget(new QLabel(QStringLiteral("CCA"), failures), 0, 0);
    failureRow->addWidget(cca_, 0, 1);
    failureRow->addWidget(new QLabel(QStringLiteral("ACK "), failures), 1, 0);
    failureRow->addWidget(ack_, 1, 1);
    failureRow->addWidget(new QLabel(QStringLiteral("PURGE"), failures), 2, 0);
    failureRow->addWidget(purge_, 2, 1);

    rssiBox_ = new QCheckBox(QStringLiteral("RSSI"), this);
    rssiBox_->setObjectName(QStringLiteral("rssiBox"));
    rssi_ = new QLabel(this);
    rssi_->setObjectName(QStringLiteral("rssi"));
    rssi_->setMinimumWidth(60);
    rssiBar_ = new QProgressBar(this);
    rssiBar_->setObjectName(QStringLiteral("rssiBar"));
    // The bar's range uses the same limits as SStatsDisplay, so Refresh can set the rssiBar value
    // straight from Display without converting it.
    rssiBar_->setRange(SStatsDisplay::kRssiMin, SStatsDisplay::kRssiMax);
    rssiBar_->setValue(SStatsDisplay::kRssiMin);
    rssiBar_->setTextVisible(false);
    auto* rssiRow = new QHBoxLayout;
    rssiRow->addWidget(rssiBox_);
    rssiRow->addWidget(rssi_);
    rssiRow->addWidget(new QLabel(QStringLiteral("dBm"), this));
    // Checking or clearing the box greys or restores the RSSI label and bar. The call below starts
    // them greyed, matching the unchecked box.
    connect(rssiBox_, &QCheckBox::toggled, this, &CStatsDlg::ShowRssiEnabled);
    ShowRssiEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(failures);
    layout->addLayout(rssiRow);
    layout->addWidget(rssiBar_);
    layout->addStretch(1);
}

void CStatsDlg::Refresh() {
    // One snapshot from Display fills every label and both bars, so the shown values all come from
    // the same reading of the counters.
    const SStatsDisplay d = stats_.Display();
    good_->setText(QString::fromStdString(d.goodText));
    bad_->setText(QString::fromStdString(d.badText));
    percent_->setText(QString::fromStdString(d.percentText));
    percentBar_->setValue(d.percentBar);
    cca_->setText(QString::fromStdString(d.ccaText));
    ack_->setText(QString::fromStdString(d.ackText));
    purge_->setText(QString::fromStdString(d.purgeText));
    rssi_->setText(QString::fromStdString(d.rssiText));
    rssiBar_->setValue(d.rssiBar);
}

bool CStatsDlg::RssiEnabled() const {
    return rssiBox_->isChecked();
}

// setChecked emits toggled only when the state changes. ShowRssiEnabled is therefore called
// directly, so the label and bar match even when the box was already in that state.
void CStatsDlg::ForceRssi(bool on) {
    rssiBox_->setChecked(on);
    ShowRssiEnabled(on);
}

// Only the RSSI box is switched; the counter labels are read-only anyway.
void CStatsDlg::EnableControls(bool enable) {
    rssiBox_->setEnabled(enable);
}

void CStatsDlg::ShowRssiEnabled(bool on) {
    rssi_->setEnabled(on);
    rssiBar_->setEnabled(on);
}
