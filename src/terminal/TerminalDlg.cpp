// Terminal tab window.
#include "terminal/TerminalDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "firmware/FileTx.h"
#include "terminal/RichEditCtrlEx.h"
#include "terminal/SendDataDlg.h"
#include "terminal/Terminal.h"

namespace {

// Indexes shared by lineLabels_, lamps_ and lampShown_, in the order of the names built in the
// constructor; PaintLamp maps 0, 1 and 2 to Cts, Dsr and Cd.
constexpr int kLineCts = 0;
constexpr int kLineDsr = 1;
constexpr int kLineCd = 2;
// Received bytes are drawn at most this often: a batch per frame rather than per read.
constexpr int kDrainDelayMs = 16;
// How often a device that went away is looked for.
constexpr int kDeviceRetryMs = 500;

// The object name gives each widget a fixed handle that findChild and style sheets can use,
// independent of its caption.
QPushButton* MakeButton(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QCheckBox* MakeBox(const char* text, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// The border radius of 6px is half the 12x12 fixed size given to each lamp, so the label draws as
// a circle.
QString LampStyle(const char* colour) {
    return QStringLiteral("background-color: %1; border: 1px solid #606060; border-radius: 6px;")
        .arg(QString::fromLatin1(colour));
}

}  // namespace

CTerminalDlg::CTerminalDlg(CTerminal& terminal, QWidget* parent)
    : QWidget(parent), terminal_(terminal) {
    setObjectName(QStringLiteral("terminalPage"));

    text_ = new CRichEditCtrlEx(this);
    text_->setObjectName(QStringLiteral("textPane"));
    // While the hex pane is shown, only it carries a vertical scroll bar; ToggleHex gives the bar
    // back to the text pane when the hex pane is hidden.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hex_ = new CRichEditHexCtrl(this);
    hex_->setObjectName(QStringLiteral("hexPane"));
    hex_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->SetPartner(hex_);
    hex_->SetPartner(text_);
    // Keys typed into either pane go to CTerminal's typing rules rather than straight into the
    // widget; what appears comes back through AppendToPane.
    text_->SetTypingHandler([this](int code, bool ctrl) { terminal_.TypeInTextPane(code, ctrl); });
    hex_->SetTypingHandler([this](int code, bool ctrl) { terminal_.TypeInHexPane(code, ctrl); });

    portButton_ = MakeButton("Close Com Port", "portButton", this);
    auto* assemble = MakeButton("Assemble\nPacket", "assemblePacket", this);
    auto* clear = MakeButton("Clear Screen", "clearScreen", this);
    hexButton_ = MakeButton("Hide Hex", "hexButton", this);
    auto* file = MakeButton("File", "fileButton", this);

    auto* lineBox = new QGroupBox(this);
    auto* lineGrid = new QGridLayout(lineBox);
    const char* lineNames[] = {" CTS ", " DSR ", " CD "};
    const char* lineObjects[] = {"ctsLamp", "dsrLamp", "cdLamp"};
    // One index ties together a name, its label, its lamp and its lampShown_ slot; the layout puts
    // each line on grid row i.
    for (int i = 0; i < 3; ++i) {
        lineLabels_[i] = new QLabel(QString::fromLatin1(lineNames[i]), lineBox);
        lineLabels_[i]->setObjectName(QString::fromLatin1(lineObjects[i]) +
                                      QStringLiteral("Label"));
        lineLabels_[i]->setAutoFillBackground(true);
        lamps_[i] = new QLabel(lineBox);
        lamps_[i]->setObjectName(QString::fromLatin1(lineObjects[i]));
        lamps_[i]->setFixedSize(12, 12);
        lineGrid->addWidget(lineLabels_[i], i, 0);
        lineGrid->addWidget(lamps_[i], i, 1);
    }

    auto* assert = new QGroupBox(QStringLiteral("Assert"), this);
    rts_ = MakeBox("RTS", "rtsBox", assert);
    dtr_ = MakeBox("DTR", "dtrBox", assert);
    auto* assertLayout = new QVBoxLayout(assert);
    assertLayout->addWidget(rts_);
    assertLayout->addWidget(dtr_);

    auto* lineStatus = new QGroupBox(QStringLiteral("Line Status"), this);
    breakBox_ = MakeBox("Break", "breakBox", lineStatus);
    auto* breakButton = MakeButton("Break", "breakButton", lineStatus);
    breakMs_ = new QLineEdit(lineStatus);
    breakMs_->setObjectName(QStringLiteral("breakMs"));
    // Accepts zero to nine digits, so the text is empty or at most 999999999; SendBreak does
    // nothing for the empty text.
    breakMs_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), breakMs_));
    breakMs_->setMaximumWidth(60);
    auto* statusLayout = new QGridLayout(lineStatus);
    statusLayout->addWidget(breakBox_, 0, 0, 1, 2);
    statusLayout->addWidget(breakButton, 1, 0);
    statusLayout->addWidget(breakMs_, 1, 1);

    auto* controls = new QVBoxLayout;
    controls->addWidget(portButton_);
    controls->addWidget(assemble);
    controls->addWidget(clear);
    controls->addWidget(hexButton_);
    controls->addWidget(lineBox);
    controls->addWidget(assert);
    controls->addWidget(lineStatus);
    controls->addWidget(file);
    controls->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(text_, 3);
    layout->addWidget(hex_, 4);
    layout->addLayout(controls);

    // After the port is toggled, focus goes back to the text pane so typing can resume without a
    // click.
    connect(portButton_, &QPushButton::clicked, this, [this] {
        terminal_.TogglePort();
        text_->setFocus();
    });
    connect(assemble, &QPushButton::clicked, this, &CTerminalDlg::AssemblePacket);
    connect(clear, &QPushButton::clicked, this, [this] {
        terminal_.ClearScreen();
        text_->setFocus();
    });
    connect(hexButton_, &QPushButton::clicked, this, &CTerminalDlg::ToggleHex);
    connect(file, &QPushButton::clicked, this, &CTerminalDlg::SendFile);
    // Each change of a box is forwarded at once; PortStateChanged blocks these signals when it
    // ticks the boxes on open, so that does not send RTS and DTR again.
    connect(rts_, &QCheckBox::toggled, this, [this](bool on) { terminal_.SetRts(on); });
    connect(dtr_, &QCheckBox::toggled, this, [this](bool on) { terminal_.SetDtr(on); });
    connect(breakBox_, &QCheckBox::toggled, this, [this](bool on) { terminal_.SetBreak(on); });
    connect(breakButton, &QPushButton::clicked, this,
            [this] { terminal_.SendBreak(breakMs_->text().toStdString()); });
    // The worker asks from its own thread; the panes are filled on this one, a batch at a
    // time.
    retryTimer_ = new QTimer(this);
    // Runs only between WaitingForDevice(true) and WaitingForDevice(false); each tick asks
    // CTerminal to try the same port again.
    retryTimer_->setInterval(kDeviceRetryMs);
    connect(retryTimer_, &QTimer::timeout, this, [this] { terminal_.RetryDevice(); });
    drainTimer_ = new QTimer(this);
    // Single shot: a wake that arrives while the timer is pending is absorbed. For example, ten
    // wakes within 16 ms lead to one Drain, so drawing happens at most about once per frame.
    drainTimer_->setSingleShot(true);
    connect(drainTimer_, &QTimer::timeout, this, [this] { terminal_.Drain(); });
    // Queued, so the lambda always runs in this widget's event loop; the timer is started from the
    // window's thread even when the signal comes from the worker.
    connect(
        this, &CTerminalDlg::wakeRequested, this,
        [this] {
            if (!drainTimer_->isActive())
                drainTimer_->start(kDrainDelayMs);
        },
        Qt::QueuedConnection);

    // The view is set before PortStateChanged, so the port button, panes and lamps match the
    // port's state from the start.
    terminal_.SetView(this);
    PortStateChanged();
}

// The port is closed while the view is still attached; the view is cleared only afterwards, so
// CTerminal no longer calls into this widget once it is destroyed.
CTerminalDlg::~CTerminalDlg() {
    terminal_.ClosePort();
    terminal_.SetView(nullptr);
}

CRichEditCtrlEx* CTerminalDlg::TextPane() const {
    return text_;
}

CRichEditCtrlEx* CTerminalDlg::HexPane() const {
    return hex_;
}

// A repeated value returns early, so Show and Hide on the terminal are never called twice in a
// row.
void CTerminalDlg::SetActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        terminal_.Show();
        // An empty usbButtonShown_ counts as not shown, which leaves RTS and DTR enabled.
        const bool usb = usbButtonShown_ && usbButtonShown_();
        rts_->setEnabled(!usb);
        dtr_->setEnabled(!usb);
        for (CSendDataDlg* composer : composers_)
            composer->show();
        if (fileTx_ && fileTxWasVisible_)
            fileTx_->show();
        text_->setFocus();
    } else {
        for (CSendDataDlg* composer : composers_)
            composer->hide();
        terminal_.Hide();
        // Records visibility before hiding, so the next activation brings the XModem window back
        // only if it was showing.
        fileTxWasVisible_ = fileTx_ && fileTx_->isVisible();
        if (fileTx_)
            fileTx_->hide();
    }
}

// Nothing happens unless the port is open. The pause keeps the event loop running in slices of up
// to 10 ms, so the window still repaints; a pause of zero or less reopens at once.
void CTerminalDlg::Reopen(int pauseMs) {
    if (!terminal_.PortOpen())
        return;
    terminal_.ClosePort();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < pauseMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    terminal_.OpenPort();
}

void CTerminalDlg::AddMenuCommands(QMenu* menu, QAction* before) {
    auto* xmodem = new QAction(QStringLiteral("XModem..."), menu);
    xmodem->setObjectName(QStringLiteral("xmodemCommand"));
    connect(xmodem, &QAction::triggered, this, &CTerminalDlg::ShowXModem);
    menu->insertAction(before, xmodem);
    menu->insertSeparator(before);
}

void CTerminalDlg::Wake() {
    emit wakeRequested();
}

// Latin-1 turns each byte into exactly one character, so byte values from 0x80 to 0xFF reach the
// pane one to one.
void CTerminalDlg::AppendToPane(PaneKind pane, const std::string& text, Colour colour) {
    (pane == PaneKind::Text ? text_ : static_cast<CRichEditCtrlEx*>(hex_))
        ->Append(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), colour);
}

void CTerminalDlg::ClearPanes() {
    text_->ClearPane();
    hex_->ClearPane();
    text_->setFocus();
}

// Status text reaches the main window only while this tab is active and a status line has been
// set.
void CTerminalDlg::ShowStatus(const std::string& text) {
    if (active_ && statusLine_)
        statusLine_(text);
}

// The panes and every composer follow the port's state. On open, both boxes are ticked with
// signals blocked, and the lamps are then redrawn from the terminal.
void CTerminalDlg::PortStateChanged() {
    const bool open = terminal_.PortOpen();
    portButton_->setText(open ? QStringLiteral("Close Com Port") : QStringLiteral("Open Com Port"));
    text_->setEnabled(open);
    hex_->setEnabled(open);
    if (open) {
        // Opening raises both lines.
        const QSignalBlocker rtsBlock(rts_);
        const QSignalBlocker dtrBlock(dtr_);
        rts_->setChecked(true);
        dtr_->setChecked(true);
    }
    for (CSendDataDlg* composer : composers_)
        composer->EnableWithPort(open);
    LinesChanged();
}

// Grey and Off both draw as unlit. lampShown_ starts at -1, so the first call always paints; after
// that, a lamp is restyled only when it changes. For example, CTS On stores 1 and paints green,
// and a second On returns early.
void CTerminalDlg::PaintLamp(QLabel* label, QLabel* lamp, int which) {
    const LineLamp state = which == kLineCts   ? terminal_.Cts()
                           : which == kLineDsr ? terminal_.Dsr()
                                               : terminal_.Cd();
    const bool on = state == LineLamp::On;
    if (lampShown_[which] == static_cast<int>(on))
        return;
    lampShown_[which] = static_cast<int>(on);
    lamp->setStyleSheet(LampStyle(on ? "#00C000" : "#A0A0A0"));
    lamp->setProperty("lit", on);
    // Only the CD line also colours its label's background.
    if (which == kLineCd)
        label->setStyleSheet(on ? QStringLiteral("background-color: #00C000;")
                                : QStringLiteral("background-color: white;"));
}

void CTerminalDlg::WaitingForDevice(bool on) {
    if (on)
        retryTimer_->start();
    else
        retryTimer_->stop();
}

void CTerminalDlg::LinesChanged() {
    for (int i = 0; i < 3; ++i)
        PaintLamp(lineLabels_[i], lamps_[i], i);
}

// Hiding the hex pane moves the vertical scroll bar to the text pane; showing it again hands the
// bar back and scrolls both panes to their ends.
void CTerminalDlg::ToggleHex() {
    if (hex_->isVisible()) {
        hexButton_->setText(QStringLiteral("Show Hex"));
        hex_->hide();
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        hexButton_->setText(QStringLiteral("Hide Hex"));
        hex_->show();
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text_->ScrollToEnd();
        hex_->ScrollToEnd();
    }
    text_->setFocus();
}

// Without an open port no dialog opens. The chosen path is passed in the local 8-bit encoding that
// the file system expects.
void CTerminalDlg::SendFile() {
    if (!terminal_.PortOpen())
        return;
    QFileDialog dialog(this, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("terminalFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    terminal_.SendFile(dialog.selectedFiles().constFirst().toLocal8Bit().toStdString());
}

// Each press makes a new composer window. The list lets SetActive show and hide composers with the
// tab and lets PortStateChanged enable them with the port.
void CTerminalDlg::AssemblePacket() {
    auto* composer = new CSendDataDlg(terminal_, this);
    connect(composer, &CSendDataDlg::closing, this, &CTerminalDlg::ComposerClosed);
    composers_.push_back(composer);
    composer->show();
    composer->raise();
}

// The XModem window is created on first use and then reused, keeping its state between showings.
void CTerminalDlg::ShowXModem() {
    if (!fileTx_)
        fileTx_ = new CFileTx(terminal_, this);
    fileTx_->show();
    fileTx_->raise();
}

// The composer emits closing itself, so it is hidden now and deleted later, once control has
// returned from its signal.
void CTerminalDlg::ComposerClosed(CSendDataDlg* composer) {
    composers_.erase(std::remove(composers_.begin(), composers_.end(), composer), composers_.end());
    composer->hide();
    composer->deleteLater();
}
