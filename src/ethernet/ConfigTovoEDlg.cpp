// The Ethernet com port page.
#include "ethernet/ConfigTovoEDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/Host.h"
#include "ethernet/ChangeJIGEIPDLG.h"
#include "ethernet/TovoEAssignPort.h"
#include "ethernet/TovoEPortPorpDlg.h"

namespace {
// The most free com port names offered when a new port is assigned.
constexpr std::size_t kOfferedPorts = 16;
}

// The page owns the logic object. Every button acts through it, and the list is rebuilt from its
// rows after each change.
CConfigTovoEDlg::CConfigTovoEDlg(std::unique_ptr<CConfigTovoE> logic, QWidget* parent)
    : QWidget(parent), logic_(std::move(logic)) {
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ethernetComPorts"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderLabels({QStringLiteral("Com Port"), QStringLiteral("IP Address"),
                            QStringLiteral("Hardware Address"), QStringLiteral("Status")});
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    newPort_ = new QPushButton(QStringLiteral("New Com Port..."), this);
    properties_ = new QPushButton(QStringLiteral("Com Port Properties..."), this);
    delete_ = new QPushButton(QStringLiteral("Delete Com Port"), this);
    changeIp_ = new QPushButton(QStringLiteral("Change IP address..."), this);
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    discard_ = new QPushButton(QStringLiteral("Discard"), this);
    tool_ = new QPushButton(QStringLiteral("Halden Device Discovery"), this);
    cards_ = new QComboBox(this);
    cards_->setObjectName(QStringLiteral("networkCards"));
    cardText_ = new QLabel(this);
    cardText_->setObjectName(QStringLiteral("nicProperties"));
    // Plain text, so the card properties show literally rather than as markup.
    cardText_->setTextFormat(Qt::PlainText);

    auto* ports = new QGroupBox(QStringLiteral("Ethernet Com Port"), this);
    auto* buttonColumn = new QVBoxLayout;
    for (QPushButton* b : {newPort_, properties_, delete_, changeIp_})
        buttonColumn->addWidget(b);
    buttonColumn->addStretch();
    auto* grid = new QGridLayout(ports);
    grid->addWidget(list_, 0, 0);
    grid->addLayout(buttonColumn, 0, 1);
    auto* applyRow = new QHBoxLayout;
    applyRow->addWidget(tool_);
    applyRow->addStretch();
    applyRow->addWidget(apply_);
    applyRow->addWidget(discard_);
    grid->addLayout(applyRow, 1, 0, 1, 2);
    list_->setMinimumHeight(80);

    auto* nic = new QGroupBox(QStringLiteral("Network interface properties"), this);
    auto* nicLayout = new QVBoxLayout(nic);
    nicLayout->addWidget(cards_);
    nicLayout->addWidget(cardText_);
    // Leaves room for five lines of card properties.
    cardText_->setMinimumHeight(cardText_->fontMetrics().lineSpacing() * 5);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ports, 1);
    layout->addWidget(nic);

    // Whether the tool exists is checked once, here. When it is not found, the button is disabled
    // and its tooltip names the missing tool.
    if (logic_->DiscoveryTool().empty()) {
        tool_->setEnabled(false);
        tool_->setToolTip(QStringLiteral("The Halden device discovery tool (%1) is not installed")
                              .arg(QString::fromUtf8(kDiscoveryToolName)));
    }
    // The new-port caption follows the selection, because a port without an address offers "New IP
    // Address..." instead.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        newPort_->setText(QString::fromStdString(logic_->NewPortButtonText(SelectedRow())));
    });
    connect(newPort_, &QPushButton::clicked, this, [this] { NewPort(); });
    connect(properties_, &QPushButton::clicked, this, [this] { Properties(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeletePort(); });
    connect(changeIp_, &QPushButton::clicked, this, [this] { ChangeIp(); });
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
    connect(discard_, &QPushButton::clicked, this, [this] { Discard(); });
    connect(tool_, &QPushButton::clicked, this, [this] { logic_->StartDiscoveryTool(); });
    // The properties text follows the chosen card. ShowCards blocks this signal while it refills
    // the box.
    connect(cards_, &QComboBox::currentIndexChanged, this, [this](int index) {
        cardText_->setText(QString::fromStdString(logic_->Cards().PropertiesText(index)));
    });
}

CConfigTovoEDlg::~CConfigTovoEDlg() = default;

// The callback is kept here and also handed to the redirector.
void CConfigTovoEDlg::SetPortsChangedCallback(std::function<void()> callback) {
    portsChanged_ = callback;
    logic_->Redirector().SetPortsChangedCallback(std::move(callback));
}

void CConfigTovoEDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page draws first; the discovery runs from the event loop.
    if (!started_)
        QTimer::singleShot(0, this, [this] { StartPage(); });
}

void CConfigTovoEDlg::StartPage() {
    // A page left before its first turn of the event loop starts when it is shown again.
    if (started_ || busy_ || !isVisible())
        return;
    // Busy disables the buttons and the list while the blocking start runs.
    SetBusy(true);
    logic_->Start();
    ShowCards();
    Redraw();
    SetBusy(false);
    // started_ is set only after a full start, so a start skipped by the guard above runs on the
    // next show.
    started_ = true;
    // An empty port list reports "No devices found" once, after the first start.
    if (logic_->Rows().empty())
        Host().MessageBox(kNoDevicesText, "Info", MsgButtons::Ok, MsgIcon::Information);
    // When the redirector reports a new install, the user is led through addressing the new port.
    // The flag is then cleared, so this happens only once.
    if (logic_->Redirector().NewInstall() != 0) {
        Host().MessageBox(kNewInstallText, "Setup Com Port", MsgButtons::Ok, MsgIcon::Information);
        // The port the installation set up waits for its address.
        const std::vector<STovoERow> rows = logic_->Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].ipAddress.empty()) {
                // Selects the first port without an IP address before NewPort runs.
                list_->setCurrentItem(list_->topLevelItem(static_cast<int>(i)));
                break;
            }
        NewPort();
        logic_->Redirector().ClearNewInstall();
    }
}

void CConfigTovoEDlg::SetBusy(bool busy) {
    busy_ = busy;
    for (QWidget* w : std::initializer_list<QWidget*>{newPort_, properties_, delete_, changeIp_,
                                                      apply_, discard_, list_})
        w->setEnabled(!busy);
    // Announces the busy state to whoever listens, after the page's own widgets have been
    // switched.
    emit busyChanged(busy);
}

void CConfigTovoEDlg::ShowCards() {
    // Signals are blocked so that clearing and refilling the box don't fire the per-index handler;
    // the text is set once below instead.
    QSignalBlocker block(cards_);
    cards_->clear();
    for (const SNetworkCard& card : logic_->Cards().Cards())
        cards_->addItem(QString::fromStdString(card.name));
    const int selected = logic_->Cards().DefaultSelection();
    // When DefaultSelection is -1, the box is disabled and PropertiesText receives -1.
    cards_->setEnabled(selected >= 0);
    cards_->setCurrentIndex(selected);
    cardText_->setText(QString::fromStdString(logic_->Cards().PropertiesText(selected)));
}

void CConfigTovoEDlg::Redraw() {
    // The list is rebuilt from scratch, which drops the selection. That is why the caption is
    // reset to its no-selection text.
    list_->clear();
    for (const STovoERow& row : logic_->Rows())
        new QTreeWidgetItem(
            list_,
            {QString::fromStdString(row.comPort), QString::fromStdString(row.ipAddress),
             QString::fromStdString(row.hardwareAddress), QString::fromStdString(row.status)});
    newPort_->setText(QString::fromStdString(logic_->NewPortButtonText(-1)));
}

// selectedItems is not in row order, so the highest index is taken.
int CConfigTovoEDlg::SelectedRow() const {
    // With several rows selected, the last one.
    int row = -1;
    for (QTreeWidgetItem* item : list_->selectedItems())
        row = std::max(row, list_->indexOfTopLevelItem(item));
    return row;
}

void CConfigTovoEDlg::NewPort() {
    const int row = SelectedRow();
    const std::vector<STovoERow> rows = logic_->Rows();
    // Address-only mode applies when a row is selected and the caption reads "New IP Address...".
    // The dialog then offers no com ports, and the chosen address becomes the pending IP of that
    // row's record.
    const bool addressOnly = row >= 0 && newPort_->text() == QStringLiteral("New IP Address...");
    CTovoEAssignPort dialog(
        logic_->Redirector().Records(),
        addressOnly ? std::vector<std::string>{} : logic_->Redirector().FreeComPorts(kOfferedPorts),
        this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // rows was taken before the dialog opened, so its record index still refers to the row the
    // user selected.
    if (addressOnly)
        logic_->Redirector().SetPendingIp(rows[static_cast<std::size_t>(row)].record,
                                          dialog.IpAddress());
    else if (!dialog.ComPort().empty())
        logic_->Redirector().QueueNew(dialog.ComPort(), dialog.IpAddress());
    Redraw();
}

void CConfigTovoEDlg::Properties() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The row is mapped to its record through Rows, because Rows skips records that are not ports.
    const std::size_t record = logic_->Rows()[static_cast<std::size_t>(row)].record;
    CTovoEPortPorpDlg dialog(logic_->Redirector().Options(record), this);
    // Modify opens the assign dialog on top of the properties dialog with no ports offered, so it
    // only sets a pending IP for the same record. The reference to dialog is used only while its
    // exec runs.
    connect(&dialog, &CTovoEPortPorpDlg::modifyRequested, this, [this, record, &dialog] {
        CTovoEAssignPort assign(logic_->Redirector().Records(), {}, &dialog);
        assign.setWindowTitle(QStringLiteral("Finish Redirector Setup"));
        if (assign.exec() == QDialog::Accepted)
            logic_->Redirector().SetPendingIp(record, assign.IpAddress());
    });
    // Options are stored only on OK. A pending IP set through Modify stays even when the
    // properties dialog is cancelled.
    if (dialog.exec() == QDialog::Accepted)
        logic_->Redirector().SetOptions(record, dialog.Options());
    Redraw();
}

void CConfigTovoEDlg::DeletePort() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Only queues the deletion in the redirector; the list is redrawn from the redirector's rows.
    logic_->Redirector().QueueDelete(logic_->Rows()[static_cast<std::size_t>(row)].record);
    Redraw();
}

void CConfigTovoEDlg::ChangeIp() {
    const int row = SelectedRow();
    std::string ip, mac;
    // With no selection, the dialog opens empty and its OK stays off until a full hardware address
    // and IP are typed.
    if (row >= 0) {
        const STovoERow r = logic_->Rows()[static_cast<std::size_t>(row)];
        ip = r.ipAddress;
        mac = r.hardwareAddress;
    }
    CChangeJIGEIPDLG dialog(mac, ip, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The page stays busy through the whole change: confirmation, sending, the reboot wait (11 s
    // by default) and the new discovery.
    SetBusy(true);
    // The result is not used. Redraw shows whatever state the records are left in.
    logic_->ChangeIp(dialog.IpAddress(), dialog.HardwareAddress());
    Redraw();
    SetBusy(false);
}

void CConfigTovoEDlg::Apply() {
    SetBusy(true);
    logic_->Redirector().Apply();
    Redraw();
    SetBusy(false);
}

void CConfigTovoEDlg::Discard() {
    SetBusy(true);
    // Discover runs only when Discard returns true, and then refreshes the status and hardware
    // address of every record.
    if (logic_->Redirector().Discard())
        logic_->Discover();
    Redraw();
    SetBusy(false);
}
