// The "Add Com Port" dialog.
#include "ethernet/TovoEAssignPort.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ethernet/ConfigTovoE.h"

// Builds the address field, the board list, the port list and the buttons, then wires them so that
// choosing a board copies its address into the field and each edit of the field re-evaluates the
// OK button.
CTovoEAssignPort::CTovoEAssignPort(const std::vector<STovoEInfo>& records,
                                   const std::vector<std::string>& freePorts, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add Com Port"));
    ip_ = new QLineEdit(this);
    ip_->setObjectName(QStringLiteral("ipAddress"));
    ip_->setPlaceholderText(QStringLiteral("Enter IP address..."));
    boards_ = new QTreeWidget(this);
    boards_->setObjectName(QStringLiteral("boards"));
    boards_->setRootIsDecorated(false);
    boards_->setHeaderLabels({QStringLiteral("IP address"), QStringLiteral("Hardware address"),
                              QStringLiteral("Assigned")});
    boards_->setColumnWidth(0, 85);
    boards_->setColumnWidth(1, 105);
    boards_->setColumnWidth(2, 80);
    // Only boards reported online with a hardware address are listed; for each one the inner loop
    // searches the same records for a redirected port on that IP, and when several match, the last
    // one's COM name fills the Assigned column.
    for (const STovoEInfo& board : records) {
        if (board.status != kStatusOnLine || board.hardwareAddress.empty())
            continue;
        std::string assigned;
        for (const STovoEInfo& port : records)
            if (port.IsPort() && port.ipAddress == board.ipAddress)
                assigned = port.comPort;
        new QTreeWidgetItem(boards_, {QString::fromStdString(board.ipAddress),
                                      QString::fromStdString(board.hardwareAddress),
                                      QString::fromStdString(assigned)});
        anyBoard_ = true;
    }
    // With no board listed, one placeholder row holding kNoDevicesText fills the tree; anyBoard_
    // stays false, so selecting that row never copies its text into the address field.
    if (!anyBoard_)
        new QTreeWidgetItem(boards_, {QString::fromUtf8(kNoDevicesText)});
    // The addresses are read whole: the column grows to them where the font needs more.
    boards_->resizeColumnToContents(1);
    ports_ = new QListWidget(this);
    ports_->setObjectName(QStringLiteral("freePorts"));
    for (const std::string& port : freePorts)
        ports_->addItem(QString::fromStdString(port));
    // The first free port starts selected, so ComPort returns a name even if the user never clicks
    // one.
    if (ports_->count() > 0)
        ports_->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ip_);
    layout->addWidget(new QLabel(QStringLiteral("Or select a discovered Ethernet Modem"), this));
    layout->addWidget(boards_);
    auto* portLabel = new QLabel(QStringLiteral("Select available com port"), this);
    layout->addWidget(portLabel);
    layout->addWidget(ports_);
    layout->addWidget(buttons);
    // An empty port list means the address-only form: the label and list are hidden, and ComPort
    // then returns an empty string.
    if (freePorts.empty()) {
        portLabel->hide();
        ports_->hide();
    }

    connect(boards_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item && anyBoard_)
            ip_->setText(item->text(0));
    });
    connect(ip_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    // Selecting the first board fires currentItemChanged, which fills the address field before the
    // first UpdateOk runs.
    if (anyBoard_)
        boards_->setCurrentItem(boards_->topLevelItem(0));
    UpdateOk();
    adjustSize();
}

// Spaces around the typed address are dropped, so an address of only spaces counts as empty.
std::string CTovoEAssignPort::IpAddress() const {
    return ip_->text().trimmed().toStdString();
}

std::string CTovoEAssignPort::ComPort() const {
    return ports_->currentItem() ? ports_->currentItem()->text().toStdString() : std::string();
}

void CTovoEAssignPort::UpdateOk() {
    // OK stays enabled whenever a board was listed, even after the field is cleared; otherwise it
    // needs a non-empty trimmed address.
    ok_->setEnabled(anyBoard_ || !IpAddress().empty());
}
