// PC Settings window: draws CComPortSetup and forwards every edit to it.
#include "pcsettings/ComPortSetupDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/HomeFolder.h"
#include "ethernet/ConfigTovoEDlg.h"
#include "pcsettings/AddComPortDlg.h"
#include "pcsettings/ComPortSetup.h"
#include "pcsettings/PortList.h"

namespace {

// Builds a combo box that cannot be typed into and lists the given texts in array order; the size
// template parameter lets one function take any of the header's text arrays of different lengths.
template <std::size_t N>
QComboBox* MakeCombo(const char* name, const char* const (&texts)[N], QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const char* text : texts)
        combo->addItem(QString::fromLatin1(text));
    return combo;
}

// The validator accepts empty text or up to nine decimal digits; nine digits top out at 999999999,
// below the unsigned 32-bit limit, so the toUInt call for the response time-out never overflows.
QLineEdit* MakeNumberEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), edit));
    return edit;
}

// Writes only when the text differs, so echoing back a value the user just typed does not reset
// the cursor to the end of the field or clear its undo history.
void ShowText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text)
        edit->setText(text);
}

// For an editable box such as the baud rate, a listed value also becomes the current row, so
// "9600" highlights that row; an unlisted value such as "12345" leaves the row unchanged and only
// replaces the edited text.
void ShowText(QComboBox* combo, const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (combo->isEditable()) {
        // A listed text becomes the current entry, so the drop-down highlights it.
        const int index = combo->findText(shown);
        if (index >= 0 && combo->currentIndex() != index)
            combo->setCurrentIndex(index);
        if (combo->currentText() != shown)
            combo->setEditText(shown);
    } else {
        // A text that is not in the list gives findText -1, which leaves the box with no selected
        // entry.
        combo->setCurrentIndex(combo->findText(shown));
    }
}

// The command character is one byte: Latin-1 maps every byte to one character and back.
QString CharText(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Every page and control is created and wired before SetView and Start, so the first
// PortListChanged, ValuesChanged and PagesChanged calls that Start triggers find all widgets in
// place.
CComPortSetupDlg::CComPortSetupDlg(CComPortSetup& setup, QWidget* parent)
    : QWidget(parent), setup_(setup) {
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("setupPages"));
    pages_->addTab(BuildHostSetup(), QStringLiteral("Host Setup"));
    userPorts_ = new CAddComPortDlg(setup_, pages_);
    pages_->addTab(userPorts_, QStringLiteral("User Com Ports"));
    auto* network =
        new CConfigTovoEDlg(std::make_unique<CConfigTovoE>(HomeFolderPath() / kRedirectorFileName,
                                                           DiscoverySettingsFromEnvironment()),
                            pages_);
    // When the network page changes the redirected ports, the logic asks its port source again;
    // the user entries and the selected entry stay.
    network->SetPortsChangedCallback([this] { setup_.RefreshPorts(); });
    // The check captures the page pointer; the page is a child of pages_ and is destroyed together
    // with this widget.
    setup_.SetNetworkChangesCheck(
        [network] { return network->Logic().Redirector().HasPendingChanges(); });
    networkPage_ = network;
    networkPage_->setObjectName(QStringLiteral("networkInterfacePage"));
    pages_->addTab(networkPage_, QStringLiteral("Network Interface"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);

    // The index is cast straight to SetupPage, so the tabs must be added in the enum's order: 0
    // Host Setup, 1 User Com Ports, 2 Network Interface.
    connect(pages_, &QTabWidget::currentChanged, this,
            [this](int index) { setup_.ShowPage(static_cast<SetupPage>(index)); });

    setup_.SetView(this);
    setup_.Start();
}

CComPortSetupDlg::~CComPortSetupDlg() {
    // The logic is held only by reference; clearing its view stops it from calling back into this
    // widget once it is destroyed.
    setup_.SetView(nullptr);
}

QWidget* CComPortSetupDlg::BuildHostSetup() {
    auto* page = new QWidget(this);

    portList_ = new QListWidget(page);
    portList_->setObjectName(QStringLiteral("portList"));
    // Long friendly names wrap: the port name at their end stays in sight.
    portList_->setWordWrap(true);
    portList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A row of -1, as after the list is cleared, is an index outside the list and clears the
    // selection in the logic.
    connect(portList_, &QListWidget::currentRowChanged, this,
            [this](int row) { setup_.SelectPort(row); });

    baud_ = new QComboBox(page);
    baud_->setObjectName(QStringLiteral("baud"));
    baud_->setEditable(true);
    for (unsigned rate : kBaudRates)
        baud_->addItem(QString::number(rate));
    // Up to seven digits and also empty text are accepted, so baud rates that are not in the list
    // can be typed in.
    baud_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,7}")), baud_));
    flowControl_ = MakeCombo("flowControl", kFlowControlTexts, page);
    dataBits_ = MakeCombo("dataBits", kDataBitsTexts, page);
    parity_ = MakeCombo("parity", kParityTexts, page);
    stopBits_ = MakeCombo("stopBits", kStopBitsTexts, page);
    // In the editable baud box currentTextChanged fires on every keystroke as well as on picking a
    // row, so the logic sees each partial text, for example "9", "96", "960", "9600".
    connect(baud_, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setup_.SetBaud(text.toStdString()); });
    connect(flowControl_, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setup_.SetFlowControl(text.toStdString()); });
    connect(dataBits_, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setup_.SetDataBits(text.toStdString()); });
    connect(parity_, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setup_.SetParity(text.toStdString()); });
    connect(stopBits_, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setup_.SetStopBits(text.toStdString()); });

    commandChar_ = new QLineEdit(page);
    commandChar_->setObjectName(QStringLiteral("commandChar"));
    // One character at most, matching SetCommandChar, which keeps only the first character.
    commandChar_->setMaxLength(1);
    commandCharHex_ = new QLineEdit(page);
    commandCharHex_->setObjectName(QStringLiteral("commandCharHex"));
    commandCharHex_->setMaxLength(2);
    commandCharHex_->setReadOnly(true);  // follows the command character
    guardTimeBefore_ = MakeNumberEdit("guardTimeBefore", page);
    guardTimeAfter_ = MakeNumberEdit("guardTimeAfter", page);
    responseTimeout_ = MakeNumberEdit("responseTimeout", page);
    connect(commandChar_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Latin-1 gives one byte per character; this is the inverse of CharText, which the redraw
        // uses to show the stored byte.
        QByteArray bytes = text.toLatin1();
        setup_.SetCommandChar(bytes.toStdString());
    });
    connect(guardTimeBefore_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setup_.SetGuardTimeBefore(text.toStdString()); });
    connect(guardTimeAfter_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setup_.SetGuardTimeAfter(text.toStdString()); });
    connect(responseTimeout_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setup_.SetResponseTimeout(text.toUInt()); });

    apiMode_ = new QCheckBox(QStringLiteral("Enable API"), page);
    apiMode_->setObjectName(QStringLiteral("apiMode"));
    apiEscape_ = new QCheckBox(QStringLiteral("Use escape characters (ATAP = 2)"), page);
    apiEscape_->setObjectName(QStringLiteral("apiEscape"));
    noBaudChange_ = new QCheckBox(QStringLiteral("No baud change"), page);
    noBaudChange_->setObjectName(QStringLiteral("noBaudChange"));
    connect(apiMode_, &QCheckBox::toggled, this, [this](bool on) { setup_.SetApiMode(on); });
    connect(apiEscape_, &QCheckBox::toggled, this, [this](bool on) { setup_.SetApiEscape(on); });
    connect(noBaudChange_, &QCheckBox::toggled, this,
            [this](bool on) { setup_.SetNoBaudChange(on); });

    testQuery_ = new QPushButton(QStringLiteral("Test  / Query"), page);
    testQuery_->setObjectName(QStringLiteral("testQuery"));
    // The button only re-emits its click; the owner of this tab runs the test and can switch the
    // button off with SetTestQueryEnabled.
    connect(testQuery_, &QPushButton::clicked, this, &CComPortSetupDlg::testQueryRequested);

    auto* serial = new QGroupBox(QStringLiteral("Serial"), page);
    auto* serialForm = new QFormLayout(serial);
    serialForm->addRow(QStringLiteral("Baud"), baud_);
    serialForm->addRow(QStringLiteral("Flow Control"), flowControl_);
    serialForm->addRow(QStringLiteral("Data Bits"), dataBits_);
    serialForm->addRow(QStringLiteral("Parity"), parity_);
    serialForm->addRow(QStringLiteral("Stop Bits"), stopBits_);

    auto* command = new QGroupBox(QStringLiteral("Command Mode"), page);
    auto* commandForm = new QFormLayout(command);
    auto* charRow = new QHBoxLayout;
    charRow->addWidget(commandChar_);
    charRow->addWidget(new QLabel(QStringLiteral("Hex"), page));
    charRow->addWidget(commandCharHex_);
    commandForm->addRow(QStringLiteral("Command Character"), charRow);
    commandForm->addRow(QStringLiteral("Guard Time Before (ms)"), guardTimeBefore_);
    commandForm->addRow(QStringLiteral("Guard Time After (ms)"), guardTimeAfter_);
    commandForm->addRow(QStringLiteral("Response Time-out (ms)"), responseTimeout_);

    auto* api = new QGroupBox(QStringLiteral("Options"), page);
    auto* apiBox = new QVBoxLayout(api);
    apiBox->addWidget(apiMode_);
    apiBox->addWidget(apiEscape_);
    apiBox->addWidget(noBaudChange_);

    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Com Port"), page), 0, 0);
    // The port list spans rows 1 to 3 of column 0, next to the three group boxes stacked in column
    // 1.
    grid->addWidget(portList_, 1, 0, 3, 1);
    grid->addWidget(serial, 1, 1);
    grid->addWidget(command, 2, 1);
    grid->addWidget(api, 3, 1);
    grid->addWidget(testQuery_, 4, 1, Qt::AlignRight);
    // Port entries carry long friendly names: the list gets as much room as the settings.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    portList_->setMinimumWidth(240);
    grid->setColumnStretch(0, 1);
    return page;
}

void CComPortSetupDlg::SetTestQueryEnabled(bool enabled) {
    testQuery_->setEnabled(enabled);
}

void CComPortSetupDlg::PortListChanged() {
    // Blocking the list keeps clear, addItems and setCurrentRow from emitting currentRowChanged,
    // which would call SelectPort back into the logic and apply the USB adapter rule again.
    QSignalBlocker block(portList_);
    QStringList entries;
    for (const std::string& entry : setup_.Ports())
        entries << QString::fromStdString(entry);
    QStringList shown;
    for (int i = 0; i < portList_->count(); ++i)
        shown << portList_->item(i)->text();
    // The items are rebuilt only when some text differs, so a refresh with the same entries keeps
    // the list's scroll position.
    if (shown != entries) {
        portList_->clear();
        portList_->addItems(entries);
    }
    // A selection of -1 in the logic clears the list's current row.
    portList_->setCurrentRow(setup_.SelectedPort());
}

void CComPortSetupDlg::ValuesChanged() {
    // Every control stays blocked for the whole redraw; otherwise each setText or setChecked would
    // fire its handler and write the value straight back into the logic, for example setChecked on
    // apiMode_ calling SetApiMode.
    const QSignalBlocker blocks[] = {QSignalBlocker(baud_),
                                     QSignalBlocker(flowControl_),
                                     QSignalBlocker(dataBits_),
                                     QSignalBlocker(parity_),
                                     QSignalBlocker(stopBits_),
                                     QSignalBlocker(commandChar_),
                                     QSignalBlocker(guardTimeBefore_),
                                     QSignalBlocker(guardTimeAfter_),
                                     QSignalBlocker(responseTimeout_),
                                     QSignalBlocker(apiMode_),
                                     QSignalBlocker(apiEscape_),
                                     QSignalBlocker(noBaudChange_)};
    ShowText(baud_, setup_.Baud());
    ShowText(flowControl_, setup_.FlowControl());
    ShowText(dataBits_, setup_.DataBits());
    ShowText(parity_, setup_.Parity());
    ShowText(stopBits_, setup_.StopBits());
    ShowText(commandChar_, CharText(setup_.CommandChar()));
    ShowText(commandCharHex_, QString::fromStdString(setup_.CommandCharHex()));
    ShowText(guardTimeBefore_, QString::fromStdString(setup_.GuardTimeBefore()));
    ShowText(guardTimeAfter_, QString::fromStdString(setup_.GuardTimeAfter()));
    // Compared as numbers, so a typed "01000" is left alone when the stored value is 1000 instead
    // of being rewritten to "1000" mid-edit.
    if (responseTimeout_->text().toUInt() != setup_.ResponseTimeoutValue())
        responseTimeout_->setText(QString::number(setup_.ResponseTimeoutValue()));
    apiMode_->setChecked(setup_.ApiMode());
    apiEscape_->setChecked(setup_.ApiEscape());
    // The escape box can only be changed while API mode is on, since ApiEscapeEnabled returns
    // ApiMode().
    apiEscape_->setEnabled(setup_.ApiEscapeEnabled());
    noBaudChange_->setChecked(setup_.NoBaudChange());
}

void CComPortSetupDlg::PagesChanged() {
    {
        // Blocked so setting the index does not emit currentChanged and call ShowPage back; the
        // inner scope ends the block before the user page is redrawn.
        QSignalBlocker block(pages_);
        pages_->setCurrentIndex(static_cast<int>(setup_.CurrentPage()));
    }
    userPorts_->Redraw();
}
