// Update dialog window.
#include "update/DownloadMXIFileDlg.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Reads the logic's byte strings in the local 8-bit encoding, not as UTF-8.
QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text.c_str());
}

}  // namespace

CDownloadMXIFileDlg::CDownloadMXIFileDlg(CDownloadMXIFile& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("downloadDialog"));
    setWindowTitle(QStringLiteral("Get new versions"));

    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("done"));
    web_ = new QPushButton(QStringLiteral("Web"), this);
    web_->setObjectName(QStringLiteral("web"));
    file_ = new QPushButton(QStringLiteral("File..."), this);
    file_->setObjectName(QStringLiteral("file"));
    // With auto-default off, a focused button does not become the dialog's default, so Enter
    // presses none of them.
    for (QPushButton* button : {done_, web_, file_})
        button->setAutoDefault(false);
    // StartDownload checks WebAvailable() again, so a hidden Web button cannot be replaced by a
    // call that starts a download anyway.
    web_->setVisible(logic_.WebAvailable());

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setTextVisible(false);
    // The bar keeps its space while hidden, so the status group does not change height when a
    // download shows or hides it.
    QSizePolicy keep = progress_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progress_->setSizePolicy(keep);
    progress_->hide();

    auto* group = new QGroupBox(QStringLiteral("Status"), this);
    status_ = new QLabel(group);
    status_->setObjectName(QStringLiteral("status"));
    status_->setMinimumWidth(260);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(status_);
    groupLayout->addWidget(progress_);

    auto* sources = new QHBoxLayout;
    sources->addWidget(new QLabel(QStringLiteral("Update source:"), this));
    sources->addWidget(web_);
    sources->addWidget(file_);
    sources->addStretch(1);
    sources->addWidget(done_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sources);
    layout->addWidget(group);

    // Registered as the logic's view so status and progress calls reach this dialog; the
    // destructor unregisters it.
    logic_.SetView(this);
    connect(web_, &QPushButton::clicked, this, &CDownloadMXIFileDlg::StartDownload);
    connect(file_, &QPushButton::clicked, this, &CDownloadMXIFileDlg::ChooseArchive);
    // Done goes through the reject() override, which cancels a running download instead of closing
    // at once.
    connect(done_, &QPushButton::clicked, this, &CDownloadMXIFileDlg::reject);
}

CDownloadMXIFileDlg::~CDownloadMXIFileDlg() {
    // Raising cancel before the join lets logic_.Download see it and stop, so the join need not
    // wait for the whole transfer.
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
    logic_.SetView(nullptr);
}

int CDownloadMXIFileDlg::RunAutomatic() {
    logic_.SetAutomatic(true);
    closeWhenEnded_ = true;
    logic_.Summary().Clear();
    // Queued, so the download starts once exec() has entered its event loop and the dialog is up;
    // closeWhenEnded_ then makes DownloadFinished close it.
    QMetaObject::invokeMethod(this, &CDownloadMXIFileDlg::StartDownload, Qt::QueuedConnection);
    return exec();
}

template <typename F>
void CDownloadMXIFileDlg::OnWindowThread(F f) {
    // Widgets may only be touched on their own thread, so calls from the worker are posted to the
    // window's event loop and run there later.
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void CDownloadMXIFileDlg::StatusChanged(const std::string& text) {
    // The text is converted and captured by value, because the caller's string may be gone when
    // the queued call runs.
    OnWindowThread([this, shown = Text(text)] { status_->setText(shown); });
}

void CDownloadMXIFileDlg::ProgressShown(bool shown) {
    OnWindowThread([this, shown] { progress_->setVisible(shown); });
}

void CDownloadMXIFileDlg::ProgressRange(int maximum) {
    OnWindowThread([this, maximum] {
        // Range and position are reset together; with a maximum of 5, five ProgressStepped calls
        // fill the bar.
        progress_->setRange(0, maximum);
        progress_->setValue(0);
    });
}

void CDownloadMXIFileDlg::ProgressStepped() {
    OnWindowThread([this] { progress_->setValue(progress_->value() + 1); });
}

void CDownloadMXIFileDlg::ButtonsEnabled(bool enabled) {
    web_->setEnabled(enabled);
    file_->setEnabled(enabled);
    // Done stays usable during a download (it cancels it), except in the automatic run.
    done_->setEnabled(enabled || !logic_.Automatic());
}

void CDownloadMXIFileDlg::StartDownload() {
    // A start while a worker is still joinable is ignored, so two downloads never share logic_.
    if (worker_.joinable() || !logic_.WebAvailable())
        return;
    ButtonsEnabled(false);
    setCursor(Qt::BusyCursor);
    cancel_ = false;
    // The worker reads cancel_, which reject() and the destructor set from the window thread; the
    // atomic lets both threads use it.
    worker_ = std::thread([this] {
        const SDownloadResult result = logic_.Download(cancel_);
        // The result is copied into the queued call, so DownloadFinished runs on the window thread
        // after the worker's last use of logic_.
        QMetaObject::invokeMethod(
            this, [this, result] { DownloadFinished(result); }, Qt::QueuedConnection);
    });
}

void CDownloadMXIFileDlg::DownloadFinished(const SDownloadResult& result) {
    // The worker has already posted this call, so the join waits at most for its lambda to return;
    // afterwards worker_ is no longer joinable, which Downloading() and StartDownload read.
    if (worker_.joinable())
        worker_.join();
    unsetCursor();
    logic_.FinishDownload(result);
    ButtonsEnabled(true);
    emit downloadEnded();
    if (closeWhenEnded_) {
        // Cleared before closing, so a later download in the same dialog does not close it;
        // QDialog::reject is called directly to skip the override.
        closeWhenEnded_ = false;
        QDialog::reject();
    }
}

void CDownloadMXIFileDlg::ChooseArchive() {
    progress_->hide();
    QFileDialog dialog(this, QStringLiteral("Open"), QString::fromStdString(logic_.Home()),
                       QStringLiteral("Zip Files (*.zip)"));
    dialog.setObjectName(QStringLiteral("archiveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled file dialog or one with no selection leaves the logic untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    logic_.InstallFromFile(dialog.selectedFiles().constFirst().toStdString());
}

void CDownloadMXIFileDlg::reject() {
    // "Done" (or Escape) during a download cancels it; the dialog closes when it has stopped.
    if (worker_.joinable()) {
        // In the automatic run, neither Done nor Escape ends a download.
        if (logic_.Automatic())
            return;
        // The dialog stays open until the worker stops: cancel is raised, closeWhenEnded_ lets
        // DownloadFinished close it, and Done is disabled so a second press does nothing.
        cancel_ = true;
        closeWhenEnded_ = true;
        done_->setEnabled(false);
        return;
    }
    QDialog::reject();
}
