// Profile window.
#include "app/ProfileDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "config/AdvancedConfigure.h"

namespace {
constexpr int kStartDelayMs = 500;
}

CProfileDlg::CProfileDlg(CAdvancedConfigure& tab, const QString& name, bool autoStart,
                         QWidget* parent)
    : QDialog(parent), tab_(tab), autoStart_(autoStart) {
    setObjectName(QStringLiteral("profileWindow"));
    setWindowTitle(QStringLiteral("Set Profile- ") + name);
    progress_ = new QProgressBar(this);
    // The bar starts at 0..50 until the first report that carries a range replaces it.
    progress_->setRange(0, 50);
    progress_->setValue(0);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setMinimumHeight(60);
    write_ = new QPushButton(QStringLiteral("Write"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    connect(write_, &QPushButton::clicked, this, &CProfileDlg::Configure);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(write_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    resize(420, 160);

    // Each report may set a new range (any range above 0 also resets the bar to 0). A non-zero
    // step adds one, capped at the maximum, so at 50 of 50 it stays at 50. Non-empty text replaces
    // the status. processEvents keeps the window painted while the write blocks.
    tab_.SetProgressReport([this](const std::string& text, int step, int range) {
        if (range > 0) {
            progress_->setRange(0, range);
            progress_->setValue(0);
        }
        if (step)
            progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
        if (!text.empty())
            status_->setText(QString::fromLocal8Bit(text.c_str()));
        QApplication::processEvents();
    });
    if (autoStart_) {
        write_->hide();
        // A progress run hides Write and starts the write itself from the event loop after
        // kStartDelayMs, so the window can appear first.
        QTimer::singleShot(kStartDelayMs, this, &CProfileDlg::Configure);
    }
}

CProfileDlg::~CProfileDlg() {
    // The callback captures this, so it is removed before the labels and bar it touches are
    // destroyed.
    tab_.SetProgressReport(nullptr);
}

void CProfileDlg::Configure() {
    status_->setText(QStringLiteral("Configuring Module."));
    // Both buttons stay disabled during WriteUnattended. The callback pumps events, so otherwise
    // Cancel or a second Write could run in the middle of a write.
    cancel_->setEnabled(false);
    write_->setEnabled(false);
    const int result = tab_.WriteUnattended();
    // A result of 0 shows "Finished"; any other result shows the text of the tab's Help.
    status_->setText(result == 0 ? QStringLiteral("Finished")
                                 : QString::fromLocal8Bit(tab_.Help().Text().c_str()));
    progress_->setValue(0);
    cancel_->setEnabled(true);
    write_->setEnabled(true);
    // A progress run closes with accept whatever the result was.
    if (autoStart_)
        accept();
}
