// XModem Transfer window.
#include "firmware/FileTx.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Builds a top-level window with XModem preselected and the default block size, and routes the
// transfer's progress into the bar.
CFileTx::CFileTx(CByteLink& link, QWidget* parent) : QWidget(parent, Qt::Window), transfer_(link) {
    setObjectName(QStringLiteral("xmodemTransfer"));
    setWindowTitle(QStringLiteral("XModem Transfer"));
    fileLabel_ = new QLabel(QStringLiteral("No File Opened"), this);
    fileLabel_->setObjectName(QStringLiteral("fileLabel"));
    auto* open = new QPushButton(QStringLiteral("Open File"), this);
    open->setObjectName(QStringLiteral("openFileButton"));
    blockSize_ = new QLineEdit(QString::number(kDefaultBlockSize), this);
    blockSize_->setObjectName(QStringLiteral("txDataSize"));
    // The validator admits only up to five digits; the range 1 to kMaxBlockSize is checked by the
    // transfer, which shows an error for 0, for an empty field or for 99999.
    blockSize_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,5}")), blockSize_));
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("txType"));
    type_->addItem(QStringLiteral("Raw"));
    type_->addItem(QStringLiteral("XModem"));
    type_->setCurrentIndex(1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setValue(0);
    send_ = new QPushButton(QStringLiteral("Send"), this);
    send_->setObjectName(QStringLiteral("sendButton"));

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel_, 1);
    fileRow->addWidget(open);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("TX Data Size"), blockSize_);
    form->addRow(QStringLiteral("TX Type"), type_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addWidget(send_);

    // A negative range is the transfer's end signal: the bar goes back to 0 but keeps its last
    // range.
    transfer_.SetProgress([this](int position, int range) {
        if (range < 0) {
            progress_->setValue(0);
            return;
        }
        progress_->setRange(0, range);
        progress_->setValue(position);
    });
    connect(open, &QPushButton::clicked, this, &CFileTx::OpenFile);
    connect(send_, &QPushButton::clicked, this, &CFileTx::Send);
    resize(380, 170);
}

void CFileTx::SetFile(const QString& path) {
    // The path is stored in the local 8-bit encoding for the file stream, while the label shows it
    // as chosen.
    transfer_.SetPath(path.toLocal8Bit().toStdString());
    fileLabel_->setText(path);
}

void CFileTx::OpenFile() {
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("xmodemFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own file dialog is used instead of the platform one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetFile(dialog.selectedFiles().constFirst());
}

void CFileTx::Send() {
    // The window stays alive during a transfer; a second one does not start inside it.
    send_->setEnabled(false);
    // Send runs the transfer to its end before returning. Index 0 of the combo means Raw and any
    // other index means XModem, and toInt gives 0 for an empty field, which the transfer rejects.
    transfer_.Send(blockSize_->text().toInt(),
                   type_->currentIndex() == 0 ? TransferMode::Raw : TransferMode::XModem);
    send_->setEnabled(true);
}
