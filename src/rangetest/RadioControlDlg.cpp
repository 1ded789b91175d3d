// The Range Test tab's window.
#include "rangetest/RadioControlDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/AtomicFile.h"
#include "common/HomeFolder.h"
#include "common/Output.h"
#include "modem/Radio.h"
#include "rangetest/DialogSetupAPITxFrame.h"
#include "rangetest/RangeChartDlg.h"
#include "rangetest/StatsDlg.h"
#include "rangetest/TransmitDlg.h"
#include "terminal/EditSendData.h"

namespace {

// A digits-only field accepting 0 to 99999999, kept narrow for the options grid.
QLineEdit* Number(const char* name, const char* value, QWidget* parent) {
    auto* field = new QLineEdit(QString::fromLatin1(value), parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setValidator(new QIntValidator(0, 99999999, field));
    field->setMaximumWidth(80);
    return field;
}

// toUInt gives 0 for an empty or unparsable field, so a cleared field reads as 0.
std::uint32_t Value(const QLineEdit* field) {
    return field->text().toUInt();
}

}  // namespace

CRadioControlDlg::CRadioControlDlg(CRadio& radio, COutput& output, QWidget* parent)
    : QWidget(parent), radio_(radio), output_(output) {
    setObjectName(QStringLiteral("rangeTestPage"));
    // The test shares stats_ with the panels; stats_ is declared before test_, so it is destroyed
    // after test_.
    test_ = std::make_unique<CRangeTest>(radio_, stats_);

    start_ = new QPushButton(QStringLiteral("&Start"), this);
    start_->setObjectName(QStringLiteral("start"));
    loopBackMode_ = new QRadioButton(QStringLiteral("Loop Back"), this);
    loopBackMode_->setObjectName(QStringLiteral("loopBackMode"));
    loopBackMode_->setChecked(true);
    rxMode_ = new QRadioButton(QStringLiteral("Rx"), this);
    rxMode_->setObjectName(QStringLiteral("rxMode"));
    txMode_ = new QRadioButton(QStringLiteral("Tx"), this);
    txMode_->setObjectName(QStringLiteral("txMode"));
    // Rx and Tx stay hidden until the menu command added by AddMenuCommands shows them.
    rxMode_->hide();
    txMode_->hide();
    clearStats_ = new QPushButton(QStringLiteral("Clear Stats"), this);
    clearStats_->setObjectName(QStringLiteral("clearStats"));
    advanced_ = new QPushButton(QStringLiteral("Advanced  >>>"), this);
    advanced_->setObjectName(QStringLiteral("advanced"));

    options_ = new QGroupBox(this);
    options_->setObjectName(QStringLiteral("options"));
    delay_ = new QCheckBox(QStringLiteral("Packet Delay"), options_);
    delay_->setObjectName(QStringLiteral("packetDelay"));
    delayMin_ = Number("delayMin", "0", options_);
    delayMax_ = Number("delayMax", "0", options_);
    stopAt_ = new QCheckBox(QStringLiteral("Stop at"), options_);
    stopAt_->setObjectName(QStringLiteral("stopAt"));
    stopAtCount_ = Number("stopAtCount", "100", options_);
    stopOnError_ = new QCheckBox(QStringLiteral("Stop on error"), options_);
    stopOnError_->setObjectName(QStringLiteral("stopOnError"));
    receiveTimeout_ = Number("receiveTimeout", "1000", options_);
    auto* optionGrid = new QGridLayout(options_);
    optionGrid->addWidget(delay_, 0, 0);
    optionGrid->addWidget(new QLabel(QStringLiteral("Min"), options_), 0, 1);
    optionGrid->addWidget(delayMin_, 0, 2);
    optionGrid->addWidget(new QLabel(QStringLiteral("Max"), options_), 0, 3);
    optionGrid->addWidget(delayMax_, 0, 4);
    optionGrid->addWidget(new QLabel(QStringLiteral("msec"), options_), 0, 5);
    optionGrid->addWidget(stopAt_, 1, 0);
    optionGrid->addWidget(stopAtCount_, 1, 2);
    optionGrid->addWidget(stopOnError_, 2, 0);
    optionGrid->addWidget(new QLabel(QStringLiteral("Data receive timeout"), options_), 3, 0);
    optionGrid->addWidget(receiveTimeout_, 3, 2);
    optionGrid->addWidget(new QLabel(QStringLiteral("msec"), options_), 3, 3);
    // The options stay hidden until "Advanced  >>>" is pressed.
    options_->hide();

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    // The notice is shown only while ShowNotice has given non-empty text.
    notice_->hide();

    // "Transmit": the packet and its data panel, or the API transmit frame.
    subTabs_ = new QTabWidget(this);
    subTabs_->setObjectName(QStringLiteral("rangeSubTabs"));
    auto* transmitPage = new QWidget(subTabs_);
    packet_ = new CEditSendData(transmitPage);
    packet_->setObjectName(QStringLiteral("packet"));
    // The data panel is handed the packet edit it works on.
    transmitPanel_ = new CTransmitDlg(packet_, transmitPage);
    apiPanel_ = new CDialogSetupAPITxFrame(transmitPage);
    auto* transmitLayout = new QVBoxLayout(transmitPage);
    transmitLayout->addWidget(transmitPanel_);
    transmitLayout->addWidget(packet_, 1);
    // Both the API panel and the data panel sit in the page; ShowTransmitPanels, called at the end
    // of the constructor and at tab changes, keeps only one side visible.
    transmitLayout->addWidget(apiPanel_, 1);
    subTabs_->addTab(transmitPage, QStringLiteral("Transmit"));

    // "Receive": the statistics with the chart beside them.
    auto* receivePage = new QWidget(subTabs_);
    statsPanel_ = new CStatsDlg(stats_, receivePage);
    // The statistics panel and the chart read the same stats_ that the test fills.
    chart_ = new CRangeChartDlg(stats_, receivePage);
    chart_->setMinimumSize(320, 220);
    auto* save = new QPushButton(QStringLiteral("Save Results..."), receivePage);
    save->setObjectName(QStringLiteral("saveResults"));
    auto* statsColumn = new QVBoxLayout;
    statsColumn->addWidget(statsPanel_, 1);
    statsColumn->addWidget(save);
    auto* receiveLayout = new QHBoxLayout(receivePage);
    receiveLayout->addLayout(statsColumn);
    receiveLayout->addWidget(chart_, 1);
    subTabs_->addTab(receivePage, QStringLiteral("Receive"));

    auto* modes = new QVBoxLayout;
    modes->addWidget(start_);
    modes->addWidget(loopBackMode_);
    modes->addWidget(rxMode_);
    modes->addWidget(txMode_);
    modes->addWidget(clearStats_);
    modes->addWidget(advanced_);
    modes->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(modes);
    top->addWidget(subTabs_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(options_);
    layout->addWidget(notice_);

    connect(start_, &QPushButton::clicked, this, &CRadioControlDlg::StartStop);
    connect(clearStats_, &QPushButton::clicked, this, &CRadioControlDlg::ClearStats);
    connect(advanced_, &QPushButton::clicked, this, &CRadioControlDlg::ToggleAdvanced);
    connect(save, &QPushButton::clicked, this, &CRadioControlDlg::SaveResults);
    connect(loopBackMode_, &QRadioButton::toggled, this, [this](bool on) { loopBack_ = on; });

    // The worker's reports, carried to this window's thread.
    connect(
        this, &CRadioControlDlg::outputAppended, this,
        [this](const QByteArray& text, unsigned colour) {
            // The text arrives as a QByteArray copy, so the worker's string need not outlive the
            // emit when this runs on the window's thread.
            output_.Append(text.toStdString(), colour);
        },
        Qt::QueuedConnection);
    connect(
        this, &CRadioControlDlg::outputCleared, this,
        [this] {
            // The main window's service, when set, also shows the output window; without it the
            // output is only cleared.
            if (clearOutput_)
                clearOutput_();
            else
                output_.Clear();
        },
        Qt::QueuedConnection);
    connect(
        this, &CRadioControlDlg::receivePageWanted, this, [this] { SelectReceivePage(); },
        Qt::QueuedConnection);
    connect(
        this, &CRadioControlDlg::messageWanted, this,
        [this](const QByteArray& text, const QByteArray& caption) {
            // open() returns at once, so the event loop is not held here; WA_DeleteOnClose frees
            // the box when it closes.
            auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromLatin1(caption),
                                        QString::fromLatin1(text), QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("rangeTestMessage"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        },
        Qt::QueuedConnection);
    connect(
        this, &CRadioControlDlg::noticeWanted, this,
        [this](const QByteArray& text) {
            notice_->setText(QString::fromLatin1(text));
            // Empty text hides the notice line.
            notice_->setVisible(!text.isEmpty());
        },
        Qt::QueuedConnection);
    connect(this, &CRadioControlDlg::runFinished, this, &CRadioControlDlg::FinishRun,
            Qt::QueuedConnection);
    connect(this, &CRadioControlDlg::statsChanged, this, &CRadioControlDlg::RefreshStats,
            Qt::QueuedConnection);
    // The handler may run on the worker; exchange(true) lets only the first change after a refresh
    // emit statsChanged, so 50 packets counted before the window runs cause one refresh, not 50.
    stats_.SetChangedHandler([this] {
        if (!refreshPending_.exchange(true))
            emit statsChanged();
    });
    // From here the test reports through the CRangeTestView overrides below, each of which only
    // emits a queued signal.
    test_->SetView(this);
    ShowTransmitPanels();
}

CRadioControlDlg::~CRadioControlDlg() {
    // The run is ended through StopAndWait before the handler is removed, after which stats_ no
    // longer calls back into this window.
    test_->StopAndWait();
    stats_.SetChangedHandler({});
}

void CRadioControlDlg::AddMenuCommands(QMenu* menu, QAction* before) {
    auto* action = new QAction(QStringLiteral("Range Test &Rx/Tx Modes"), menu);
    action->setObjectName(QStringLiteral("toggleRxTx"));
    connect(action, &QAction::triggered, this, &CRadioControlDlg::ToggleRxTxModes);
    // The action is parented to the menu and placed before the given action.
    menu->insertAction(before, action);
}

void CRadioControlDlg::ToggleRxTxModes() {
    // On hiding, a chosen Rx or Tx mode falls back to Loop Back, so no hidden mode stays selected.
    const bool show = rxMode_->isHidden();
    rxMode_->setVisible(show);
    txMode_->setVisible(show);
    if (!show && !loopBackMode_->isChecked())
        loopBackMode_->setChecked(true);
}

void CRadioControlDlg::ToggleAdvanced() {
    const bool show = options_->isHidden();
    options_->setVisible(show);
    advanced_->setText(show ? QStringLiteral("<<< Hide") : QStringLiteral("Advanced  >>>"));
}

SRangeSettings CRadioControlDlg::ReadSettings() const {
    SRangeSettings s;
    // Rx wins, then Tx; with neither checked the mode is loop back.
    s.mode = rxMode_->isChecked()   ? RangeMode::Rx
             : txMode_->isChecked() ? RangeMode::Tx
                                    : RangeMode::LoopBack;
    s.delayOn = delay_->isChecked();
    s.delayMinMs = Value(delayMin_);
    s.delayMaxMs = Value(delayMax_);
    s.stopAtOn = stopAt_->isChecked();
    s.stopAt = Value(stopAtCount_);
    s.stopOnError = stopOnError_->isChecked();
    s.receiveTimeoutMs = Value(receiveTimeout_);
    // In an API run ForceRssi(true) happens before this read, so rssiEnabled is true for that run.
    s.rssiEnabled = statsPanel_->RssiEnabled();
    return s;
}

void CRadioControlDlg::StartStop() {
    // This branch leaves the controls locked; FinishRun unlocks them when runFinished arrives.
    if (test_->Running()) {
        test_->Stop();
        // The RSSI choice forced on at start is put back only for runs that began in API mode.
        if (apiRun_)
            statsPanel_->ForceRssi(rssiBeforeRun_);
        return;
    }
    // The mode is recorded at start so the stop branch restores RSSI even if the mode changes
    // during the run.
    apiRun_ = radio_.ApiMode();
    if (apiRun_) {
        rssiBeforeRun_ = statsPanel_->RssiEnabled();
        statsPanel_->ForceRssi(true);
    }
    SRangePacket packet;
    const std::vector<std::uint8_t> bytes = packet_->GetBytes();
    packet.text.assign(bytes.begin(), bytes.end());
    // Both the packet bytes and the API frame go to the test, whatever the mode.
    packet.frame = apiPanel_->BuildFrame();
    const SRangeSettings settings = ReadSettings();
    // The run inputs and the main window's tabs are locked before the worker starts and unlocked
    // again in FinishRun.
    statsPanel_->EnableControls(false);
    SetOptionsEnabled(false);
    start_->setText(QStringLiteral("&Stop"));
    if (enableTabs_)
        enableTabs_(false);
    test_->Start(settings, packet);
}

void CRadioControlDlg::FinishRun() {
    // One last refresh shows counts that arrived after the last queued statsChanged.
    RefreshStats();
    statsPanel_->EnableControls(true);
    SetOptionsEnabled(true);
    start_->setText(QStringLiteral("&Start"));
    if (enableTabs_)
        enableTabs_(true);
}

void CRadioControlDlg::SetOptionsEnabled(bool enable) {
    // Every run input is listed, so none can change during a run.
    for (QWidget* w :
         std::initializer_list<QWidget*>{loopBackMode_, rxMode_, txMode_, options_, clearStats_,
                                         transmitPanel_, packet_, apiPanel_})
        w->setEnabled(enable);
}

void CRadioControlDlg::ClearStats() {
    stats_.Reset();
    RefreshStats();
}

void CRadioControlDlg::RefreshStats() {
    // The flag is reset before refreshing, so a change made during the refresh queues a new
    // statsChanged instead of being lost.
    refreshPending_ = false;
    statsPanel_->Refresh();
    chart_->Refresh();
}

void CRadioControlDlg::SetMainServices(std::function<void(bool)> enableTabs,
                                       std::function<void()> clearOutput) {
    enableTabs_ = std::move(enableTabs);
    clearOutput_ = std::move(clearOutput);
}

void CRadioControlDlg::SelectReceivePage() {
    // Index 1 is "Receive", the second tab added in the constructor.
    subTabs_->setCurrentIndex(1);
}

void CRadioControlDlg::SetLoopBack(bool loopBack) {
    loopBack_ = loopBack;
    // Checking the button also sets loopBack_ through its toggled handler; false only sets the
    // flag and leaves the buttons as they are.
    if (loopBack)
        loopBackMode_->setChecked(true);
}

void CRadioControlDlg::ShowTransmitPanels() {
    // API mode shows only the API frame panel; otherwise the data panel and the packet edit are
    // shown.
    const bool api = radio_.ApiMode();
    apiPanel_->setVisible(api);
    transmitPanel_->setVisible(!api);
    packet_->setVisible(!api);
}

void CRadioControlDlg::SaveResults() {
    // The dialog proposes rangetest.csv in the home folder; a cancelled dialog gives an empty path
    // and nothing is written.
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Results"),
        QString::fromStdString((HomeFolderPath() / "rangetest.csv").string()),
        QStringLiteral("CSV Files (*.csv)"));
    if (!path.isEmpty())
        SaveResultsTo(path);
}

bool CRadioControlDlg::SaveResultsTo(const QString& path) {
    // The CSV of all records goes through WriteFileAtomically; a set error code means failure,
    // shown in a box named saveResultsError that open() leaves without waiting.
    const std::error_code error =
        WriteFileAtomically(path.toStdString(), ResultsCsv(stats_.Records()));
    if (!error)
        return true;
    auto* box = new QMessageBox(
        QMessageBox::NoIcon, QStringLiteral("Error"),
        QStringLiteral("Could not save %1: %2").arg(path, QString::fromStdString(error.message())),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("saveResultsError"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

void CRadioControlDlg::AppendOutput(const std::string& text, Colour colour) {
    // Called on the worker: each of these overrides only emits a signal, and the queued
    // connections made in the constructor run the work on the window's thread.
    emit outputAppended(QByteArray::fromStdString(text), colour);
}

void CRadioControlDlg::ClearOutput() {
    emit outputCleared();
}

void CRadioControlDlg::ShowReceivePage() {
    emit receivePageWanted();
}

void CRadioControlDlg::ShowMessage(const std::string& text, const std::string& caption) {
    emit messageWanted(QByteArray::fromStdString(text), QByteArray::fromStdString(caption));
}

void CRadioControlDlg::ShowNotice(const std::string& text) {
    emit noticeWanted(QByteArray::fromStdString(text));
}

void CRadioControlDlg::RunEnded() {
    // runFinished reaches FinishRun on the window's thread, which unlocks the controls.
    emit runFinished();
}
