// The API transmit frame panel.
#include "rangetest/DialogSetupAPITxFrame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

CDialogSetupAPITxFrame::CDialogSetupAPITxFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("apiFramePanel"));
    address16_ = new QRadioButton(QStringLiteral("16 bit addr"), this);
    address16_->setObjectName(QStringLiteral("address16"));
    address64_ = new QRadioButton(QStringLiteral("64 bit addr"), this);
    address64_->setObjectName(QStringLiteral("address64"));
    address16_->setChecked(true);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("destinationAddress"));
    // Only hex digits can be typed, matching the hexadecimal reading in BuildTxFrame.
    address_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), address_));
    // The four-digit limit matches the 16-bit width checked above; AddressWidthChosen keeps limit
    // and width in step afterwards.
    address_->setMaxLength(4);
    data_ = new QLineEdit(this);
    data_->setObjectName(QStringLiteral("txData"));
    count_ = new QLabel(QStringLiteral("0"), this);
    count_->setObjectName(QStringLiteral("txDataCount"));
    auto* clear = new QPushButton(QStringLiteral("Clear Tx Data"), this);
    clear->setObjectName(QStringLiteral("clearTxData"));

    // Only the 16-bit button is connected: both radio buttons share a parent and are
    // auto-exclusive, so choosing either one toggles address16_ and the handler runs on every
    // width change.
    connect(address16_, &QRadioButton::toggled, this, [this] { AddressWidthChosen(); });
    // The count is in characters; BuildFrame converts the text with toLatin1, one byte per
    // character, so the count equals the data bytes sent.
    connect(data_, &QLineEdit::textChanged, this,
            [this](const QString& text) { count_->setText(QString::number(text.size())); });
    // Clearing the data fires textChanged, which resets the count to 0.
    connect(clear, &QPushButton::clicked, data_, &QLineEdit::clear);

    auto* layout = new QGridLayout(this);
    auto* widths = new QHBoxLayout;
    widths->addWidget(address16_);
    widths->addWidget(address64_);
    widths->addStretch(1);
    layout->addLayout(widths, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Destination Address:"), this), 1, 0);
    layout->addWidget(address_, 1, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Tx Data:"), this), 2, 0);
    layout->addWidget(data_, 2, 1);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(count_);
    countRow->addWidget(new QLabel(QStringLiteral("Bytes"), this));
    layout->addLayout(countRow, 2, 2);
    layout->addWidget(clear, 3, 1);
    layout->setRowStretch(4, 1);
}

void CDialogSetupAPITxFrame::AddressWidthChosen() {
    // The field is emptied on each width change, so an address typed for one width is never sent
    // as the other.
    address_->clear();
    address_->setMaxLength(address16_->isChecked() ? 4 : 16);
}

SApiTxFrame CDialogSetupAPITxFrame::BuildFrame() const {
    // A checked 64-bit button selects the 64-bit frame form; otherwise the 16-bit one is built.
    return BuildTxFrame(address64_->isChecked(), address_->text().toStdString(),
                        data_->text().toLatin1().toStdString());
}
