// The access point scan window.
#include "wifi/WifiScanDlg.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/Host.h"

// Builds the list, key box, buttons and status label.
CWifiScanDlg::CWifiScanDlg(CRadio& source, QWidget* parent) : QDialog(parent), source_(source) {
    setWindowTitle(QStringLiteral("Scan"));
    setModal(false);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("accessPoints"));
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels(
        {QStringLiteral("SSID"), QStringLiteral("RSSI (dBm)"), QStringLiteral("Security")});
    keyFrame_ = new QGroupBox(QStringLiteral("Security Key"), this);
    key_ = new QLineEdit(keyFrame_);
    key_->setObjectName(QStringLiteral("securityKey"));
    auto* keyLayout = new QVBoxLayout(keyFrame_);
    keyLayout->addWidget(key_);
    scanButton_ = new QPushButton(QStringLiteral("Scan"), this);
    selectButton_ = new QPushButton(QStringLiteral("Select AP"), this);
    doneButton_ = new QPushButton(QStringLiteral("Done"), this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("scanStatus"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status_, 1);
    buttons->addWidget(scanButton_);
    buttons->addWidget(selectButton_);
    buttons->addWidget(doneButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addWidget(keyFrame_);
    layout->addLayout(buttons);
    resize(460, 320);

    connect(scanButton_, &QPushButton::clicked, this, [this] { StartScan(); });
    connect(selectButton_, &QPushButton::clicked, this, [this] { SelectAp(); });
    connect(doneButton_, &QPushButton::clicked, this, &QDialog::close);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // No item is current yet, so this starts with the key box disabled.
    SelectionChanged();
}

// Joining only after the worker has set workerDone_ lets any pending blocking question run first.
CWifiScanDlg::~CWifiScanDlg() {
    // A question from the worker is answered on this thread: keep serving events until it ends.
    while (!workerDone_)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (worker_.joinable())
        worker_.join();
}

void CWifiScanDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    SizeColumns();
    if (!scannedOnce_) {
        scannedOnce_ = true;
        // Only the first showing scans. The scan is posted so the window appears before it goes
        // busy.
        QTimer::singleShot(0, this, [this] { StartScan(); });
    }
}

void CWifiScanDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SizeColumns();
}

// For a 400-pixel list and a 16-pixel scroll bar, usable is 400 - 32 - 62 = 306. The columns then
// get 306*51/86 = 181, 71 and 53 pixels, with each column at least 20 pixels.
void CWifiScanDlg::SizeColumns() {
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int usable = list_->width() - 2 * scrollBar - 62;
    // The weights share the width between them (taken over 64 they would add up to more than
    // the list and push the security column out of sight).
    const int weights[] = {51, 20, 15};
    for (int i = 0; i < 3; ++i)
        list_->setColumnWidth(i, std::max(usable * weights[i] / 86, 20));
}

// Done stays enabled while busy, so the window can be closed during a scan or join.
void CWifiScanDlg::SetBusy(bool busy, const QString& status) {
    busy_ = busy;
    scanButton_->setEnabled(!busy);
    selectButton_->setEnabled(!busy);
    list_->setEnabled(!busy);
    status_->setText(status);
    Host().SetWaitCursor(busy);
}

// A call while busy is ignored, so only one worker runs. A finished thread is joined before the
// member is reassigned, since assigning over a joinable std::thread terminates the program.
void CWifiScanDlg::RunInBackground(const QString& status, std::function<void()> work,
                                   std::function<void()> done) {
    if (busy_)
        return;
    if (worker_.joinable())
        worker_.join();
    // The worker's own radio takes the source's current port, guard, API and timeout settings on
    // each run; the worker never touches source_.
    radio_.SetPortName(source_.PortName());
    radio_.SetPortSettings(source_.PortSettings());
    radio_.SetGuardTimes(source_.GuardTimeAfter(), source_.GuardTimeBefore(),
                         source_.CommandChar());
    radio_.SetApiMode(source_.ApiMode());
    radio_.SetApiEscaping(source_.ApiEscaping());
    radio_.SetResponseTimeout(source_.ResponseTimeout());
    SetBusy(true, status);
    workerDone_ = false;
    // work runs on the worker thread; done is queued to the window's thread, which clears the busy
    // state before calling it.
    worker_ = std::thread([this, work = std::move(work), done = std::move(done)] {
        work();
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                SetBusy(false, QString());
                done();
                emit finished();
            },
            Qt::QueuedConnection);
        workerDone_ = true;
    });
}

void CWifiScanDlg::StartScan() {
    list_->clear();
    // Shared by both lambdas, which run at different times on different threads.
    auto outcome = std::make_shared<ScanOutcome>(ScanOutcome::Listed);
    RunInBackground(
        QStringLiteral("Scanning..."),
        [this, outcome] {
            *outcome = scan_.Scan([this] {
                // The question is the window's: asked on its thread while the worker waits.
                bool yes = false;
                // The worker blocks until the message box returns, which keeps yes, captured by
                // reference, alive while it is written.
                QMetaObject::invokeMethod(
                    this,
                    [&yes] {
                        yes = Host().MessageBox(kScanAssociatedText, "Info", MsgButtons::YesNo,
                                                MsgIcon::Question) == MsgAnswer::Yes;
                    },
                    Qt::BlockingQueuedConnection);
                return yes;
            });
        },
        [this, outcome] { ShowScan(*outcome); });
}

// A command-mode failure shows an error and leaves the list empty; a declined disconnect closes
// the window.
void CWifiScanDlg::ShowScan(ScanOutcome outcome) {
    if (outcome == ScanOutcome::NoCommandMode) {
        Host().MessageBox(kScanCommandModeText, "Error", MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    if (outcome == ScanOutcome::Declined) {
        close();
        return;
    }
    // The signal header follows the first record's report type before the rows are added.
    list_->headerItem()->setText(1, QString::fromStdString(scan_.SignalColumn()));
    for (const SScanRow& row : scan_.Rows())
        new QTreeWidgetItem(list_,
                            {QString::fromStdString(row.ssid), QString::fromStdString(row.signal),
                             QString::fromStdString(row.security)});
    SelectionChanged();
}

// The key is enabled only for a selected current item whose security is WPA, WPA2 or WEP.
void CWifiScanDlg::SelectionChanged() {
    QTreeWidgetItem* item = list_->currentItem();
    const bool key =
        item && item->isSelected() && CWifiScan::KeyEnabled(item->text(2).toStdString());
    keyFrame_->setEnabled(key);
    key_->setEnabled(key);
}

void CWifiScanDlg::SelectAp() {
    QTreeWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected()) {
        Host().MessageBox(kSelectApText, "Error", MsgButtons::Ok, MsgIcon::Error);
        return;
    }
    // Widget values are read here on the window's thread before the worker starts.
    const std::string ssid = item->text(0).toStdString();
    const std::string security = item->text(2).toStdString();
    const std::string key = key_->text().toStdString();
    // The key and mode go out whenever the list is enabled, as they always do here.
    const bool listEnabled = list_->isEnabled();
    auto result = std::make_shared<SJoinResult>();
    RunInBackground(
        QStringLiteral("Joining %1...").arg(item->text(0)),
        [this, result, ssid, security, key, listEnabled] {
            *result = scan_.Join(ssid, security, key, listEnabled);
        },
        [this, result, ssid] {
            // A command-mode failure is shown first, followed by the join's outcome message.
            if (result->commandModeFailed)
                Host().MessageBox(kJoinCommandModeText, "Error", MsgButtons::Ok, MsgIcon::Error);
            const bool connected = result->outcome == JoinOutcome::Connected;
            Host().MessageBox(CWifiScan::JoinMessage(*result, ssid), connected ? "Info" : "",
                              MsgButtons::Ok, connected ? MsgIcon::Information : MsgIcon::None);
            // Only a successful join closes the window; after a timeout it stays open for another
            // try.
            if (connected)
                close();
        });
}
