// The range test's data panel.
#include "rangetest/TransmitDlg.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/HomeFolder.h"
#include "rangetest/TransmitData.h"
#include "terminal/EditSendData.h"

// Builds the row and at once fills the packet editor with 32 generated characters. The editor is
// only written here, never read.
CTransmitDlg::CTransmitDlg(CEditSendData* packet, QWidget* parent)
    : QWidget(parent), packet_(packet) {
    setObjectName(QStringLiteral("transmitPanel"));
    count_ = new QLineEdit(QStringLiteral("32"), this);
    count_->setObjectName(QStringLiteral("byteCount"));
    // The validator allows 0 to 1000000, but while editing the field can still hold intermediate
    // text such as nothing at all.
    count_->setValidator(new QIntValidator(0, 1000000, count_));
    count_->setMaximumWidth(80);
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("packetSize"));
    auto* create = new QPushButton(QStringLiteral("Create Data"), this);
    create->setObjectName(QStringLiteral("createData"));
    auto* load = new QPushButton(QStringLiteral("Load File"), this);
    load->setObjectName(QStringLiteral("loadFile"));
    connect(create, &QPushButton::clicked, this, &CTransmitDlg::CreateData);
    connect(load, &QPushButton::clicked, this, &CTransmitDlg::LoadFile);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(count_);
    row->addWidget(new QLabel(QStringLiteral("bytes"), this));
    row->addWidget(create);
    row->addWidget(load);
    row->addWidget(size_, 1);
    CreateData();
}

void CTransmitDlg::CreateData() {
    // toInt gives 0 for text it cannot parse, such as an empty field. That leaves the packet empty
    // and shows "0 bytes".
    const int n = count_->text().toInt();
    // The generated characters are all ASCII, so the Latin-1 conversion keeps them unchanged.
    packet_->setPlainText(QString::fromLatin1(CreatePacketData(n).c_str()));
    size_->setText(QString::asprintf("%d bytes", n));
}

void CTransmitDlg::LoadFile() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Load File"), QString::fromStdString(HomeFolderPath().string()),
        QStringLiteral("Text Files (*.txt)"));
    if (!path.isEmpty())
        LoadFrom(path);
}

// A too-large file and an unreadable one each get a modal message box with its own object name,
// and the packet editor is left as it was.
void CTransmitDlg::LoadFrom(const QString& path) {
    const SPacketFile file = LoadPacketFile(path.toStdString());
    if (file.status == SPacketFile::Status::TooLarge) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"),
                        QString::fromLatin1(kFileTooLargeText), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("fileTooLarge"));
        box.exec();
        return;
    }
    if (file.status != SPacketFile::Status::Ok) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"),
                        QStringLiteral("Could not read %1").arg(path), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("fileUnreadable"));
        box.exec();
        return;
    }
    // The loaded text is broken into lines of at most 59 characters before it goes into the
    // editor. The size label shows the file's whole byte count instead, including any bytes after
    // a zero byte and none of the added breaks.
    packet_->setPlainText(QString::fromLatin1(BreakPacketLines(file.text).c_str()));
    size_->setText(QString::asprintf("%u bytes", static_cast<unsigned>(file.size)));
}
