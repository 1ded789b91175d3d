// Packet composer window.
#include "terminal/SendDataDlg.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "terminal/EditSendData.h"
#include "terminal/Terminal.h"

CSendDataDlg::CSendDataDlg(CTerminal& terminal, QWidget* parent)
    : QWidget(parent, Qt::Window), terminal_(terminal) {
    setObjectName(QStringLiteral("sendPacket"));
    field_ = new CEditSendData(this);
    count_ = new QLabel(QStringLiteral("0"), this);
    count_->setObjectName(QStringLiteral("byteCount"));
    // The field rewrites this label after each change to its contents.
    field_->SetCountLabel(count_);

    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    ascii_ = new QRadioButton(QStringLiteral("ASCII"), display);
    ascii_->setObjectName(QStringLiteral("asciiMode"));
    hex_ = new QRadioButton(QStringLiteral("HEX"), display);
    hex_->setObjectName(QStringLiteral("hexMode"));
    // ASCII starts checked to match the field, which starts in text mode.
    ascii_->setChecked(true);
    auto* displayLayout = new QHBoxLayout(display);
    displayLayout->addWidget(ascii_);
    displayLayout->addWidget(hex_);

    auto* send = new QPushButton(QStringLiteral("Send Data"), this);
    send->setObjectName(QStringLiteral("sendDataButton"));
    auto* clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("clearButton"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("Byte count:"), this));
    countRow->addWidget(count_);
    countRow->addStretch(1);
    countRow->addWidget(display);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(send);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(field_, 1);
    layout->addLayout(countRow);
    layout->addLayout(buttons);

    connect(send, &QPushButton::clicked, this, &CSendDataDlg::SendData);
    connect(clear, &QPushButton::clicked, this, [this] {
        field_->ClearField();
        field_->setFocus();
    });
    // Close goes through closeEvent, which emits closing.
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Only the HEX button is connected. The two radio buttons share a parent and so exclude each
    // other, which means checking ASCII unchecks HEX and delivers toggled(false).
    connect(hex_, &QRadioButton::toggled, this, [this](bool on) { field_->SetHexMode(on); });

    // The window starts enabled or disabled to match the terminal's port.
    EnableWithPort(terminal_.PortOpen());
    resize(420, 220);
}

void CSendDataDlg::EnableWithPort(bool enable) {
    // Disabling the window disables all its children, so nothing can be typed or sent while the
    // port is closed.
    setEnabled(enable);
    setWindowTitle(enable ? QStringLiteral("[") +
                                QString::fromLocal8Bit(terminal_.PortName().c_str()) +
                                QStringLiteral("] Send Packet")
                          : QStringLiteral("Send Packet"));
}

void CSendDataDlg::SendData() {
    // SendPacket refuses an empty packet or a failed write, and its result is ignored here. The
    // field keeps its contents either way, so the same packet can be sent again.
    terminal_.SendPacket(field_->GetBytes());
    field_->setFocus();
}

void CSendDataDlg::closeEvent(QCloseEvent* event) {
    // The close is accepted. The closing signal tells the owner that this window is going away.
    event->accept();
    emit closing(this);
}
