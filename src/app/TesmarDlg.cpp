// Main window: draws CTesmarLogic and hosts the pages.
#include "app/TesmarDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/OutputDlg.h"
#include "app/TesmarApp.h"
#include "app/TesmarLogic.h"
#include "common/HomeFolder.h"
#include "common/Host.h"
#include "config/AdvancedConfigure.h"
#include "config/AdvancedConfigureDlg.h"
#include "pcsettings/ComPortSetup.h"
#include "pcsettings/ComPortSetupDlg.h"
#include "pcsettings/ModemTest.h"
#include "update/TabWebUpdate.h"
#include "rangetest/RadioControlDlg.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalDlg.h"

namespace {

// A page a later part of the program fills; until then it stays empty.
QWidget* EmptyPage(const char* name, QWidget* parent) {
    // A placeholder only holds a tab slot. The Range Test one is swapped for the real page once
    // the output windows exist.
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

// Every std::string shown in this window is taken as being in the local 8-bit encoding.
QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text.c_str());
}

}  // namespace

CTesmarDlg::CTesmarDlg(CTesmarLogic& logic, const SDescriptorFolders& folders, QWidget* parent)
    : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    menuBar_ = new QMenuBar(this);
    // One menu for the PC Settings and Range Test tabs, one for the Terminal, one for the
    // Modem Configuration; the pages add their commands as they are built.
    const char* titles[] = {"&Settings", "&Terminal", "&Configuration"};
    // Every menu gets Web Page, a separator and About. Each page is then handed its menu with the
    // first action as an anchor for its own commands.
    for (std::size_t i = 0; i < menus_.size(); ++i) {
        menus_[i] = new QMenu(QString::fromLatin1(titles[i]), this);
        menus_[i]->addAction(QStringLiteral("&Web Page"), this, &CTesmarDlg::OpenWebPage);
        menus_[i]->addSeparator();
        menus_[i]->addAction(QStringLiteral("&About ..."), this, &CTesmarDlg::ShowAbout);
    }

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("mainTabs"));
    // Tabs are added in kTab index order, because kMainTabNames and every index test in this
    // window rely on that order.
    pcSettings_ = new CComPortSetupDlg(logic_.PcSettings(), tabs_);
    tabs_->addTab(pcSettings_, QString::fromLatin1(kMainTabNames[kTabPcSettings]));
    tabs_->addTab(EmptyPage("rangeTestPlace", tabs_),
                  QString::fromLatin1(kMainTabNames[kTabRangeTest]));
    // The terminal logic is owned here and built on the same radio as the other pages.
    terminal_ = std::make_unique<CTerminal>(logic_.Radio());
    terminalPage_ = new CTerminalDlg(*terminal_, tabs_);
    // An empty status text asks for the port status to be redrawn; any other text is shown as the
    // modem status.
    terminalPage_->SetStatusLine([this](const std::string& text) {
        if (text.empty())
            RefreshPortStatus();
        else
            ShowModemStatus(text);
    });
    terminalPage_->SetUsbButtonShown([this] { return !logic_.UsbButtonLabel().empty(); });
    tabs_->addTab(terminalPage_, QString::fromLatin1(kMainTabNames[kTabTerminal]));
    terminalPage_->AddMenuCommands(menus_[1], menus_[1]->actions().value(0));
    configuration_ = std::make_unique<CAdvancedConfigure>(logic_.Radio(), this);
    configuration_->SetFolders(folders);
    // When no home folder is given, the web update uses HomeFolderPath() instead.
    ConnectWebUpdate(*configuration_, folders.home.empty() ? HomeFolderPath() : folders.home,
                     TheApp().updateHost, this);
    configurationPage_ = new CAdvancedConfigureDlg(*configuration_, tabs_);
    tabs_->addTab(configurationPage_, QString::fromLatin1(kMainTabNames[kTabModemConfiguration]));
    QMenu* configurationMenu = menus_[2];
    configurationPage_->AddMenuCommands(configurationMenu, configurationMenu->actions().value(0));
    // The lookup goes through configuration_, so it works only while that object exists.
    // RunTestQuery hands it to CModemTest.
    SetModemNameLookup([this](const std::string& typeNumber, const std::string& version) {
        return configuration_->Selection().ModemName(typeNumber, version);
    });

    portName_ = new QLabel(this);
    portName_->setObjectName(QStringLiteral("portName"));
    portName_->setFrameShape(QFrame::StyledPanel);
    portName_->setCursor(Qt::PointingHandCursor);
    portName_->setToolTip(QStringLiteral("Choose the serial port"));
    // The event filter turns clicks on this label and the status label into the port and baud
    // pop-up menus.
    portName_->installEventFilter(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("portStatus"));
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setCursor(Qt::PointingHandCursor);
    status_->setToolTip(QStringLiteral("Choose the baud rate"));
    // What pages add to the status line (the modem and its version) never widens the window.
    status_->setSizePolicy(QSizePolicy::Ignored, status_->sizePolicy().verticalPolicy());
    status_->installEventFilter(this);
    usbButton_ = new QPushButton(this);
    usbButton_->setObjectName(QStringLiteral("usbAdapter"));
    usbButton_->setToolTip(QString::fromLatin1(kUsbButtonTip));
    usbButton_->hide();
    connect(usbButton_, &QPushButton::clicked, this, [this] { logic_.PressUsbButton(); });

    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(portName_);
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(usbButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->addWidget(tabs_, 1);
    layout->addLayout(statusRow);

    // All three output windows are top-level windows parented to this dialog. Create runs at once
    // so they can take text before they are shown; this window itself writes only to outputs_[0].
    for (COutputDlg*& output : outputs_) {
        output = new COutputDlg(this);
        output->setWindowFlags(Qt::Window);
        output->setWindowTitle(QStringLiteral("Output"));
        output->Create();
        output->resize(560, 360);
    }

    // The Range Test page writes to the main output window, so it comes after it.
    rangeTestPage_ = new CRadioControlDlg(logic_.Radio(), *outputs_[0], tabs_);
    // The page can lock or unlock the tabs, and can bring up the main output window emptied.
    rangeTestPage_->SetMainServices([this](bool enable) { EnableTabs(enable); },
                                    [this] { ShowOutput("", 0); });
    rangeTestPage_->AddMenuCommands(menus_[0], menus_[0]->actions().value(0));
    {
        // Blocking signals stops the swap from emitting currentChanged and running TabChanged
        // before logic_.Start.
        const QSignalBlocker quiet(tabs_);
        QWidget* place = tabs_->widget(kTabRangeTest);
        tabs_->removeTab(kTabRangeTest);
        // removeTab does not delete the widget, so the placeholder is deleted here.
        delete place;
        tabs_->insertTab(kTabRangeTest, rangeTestPage_,
                         QString::fromLatin1(kMainTabNames[kTabRangeTest]));
    }

    // Each of these callbacks captures this; the destructor clears all three.
    logic_.PcSettings().SetUsbAdapterCallback(
        [this](bool show) { logic_.SetUsbAdapterPresent(show); });
    logic_.SetChanged([this] { Redraw(); });
    logic_.SetPortReopen([this](int tab, bool portChanged) {
        // Only the Terminal tab reopens its port here, passing 500 after a port change and 100
        // otherwise.
        if (tab == kTabTerminal)
            terminalPage_->Reopen(portChanged ? 500 : 100);
    });
    connect(pcSettings_, &CComPortSetupDlg::testQueryRequested, this, &CTesmarDlg::RunTestQuery);
    connect(tabs_, &QTabWidget::currentChanged, this, &CTesmarDlg::TabChanged);

    // Start runs only after every page and callback exists. TabChanged is called by hand because
    // no currentChanged arrives for the tab that is already showing.
    logic_.Start();
    TabChanged(kTabPcSettings);
    resize(640, 520);
}

CTesmarDlg::~CTesmarDlg() {
    // Pages leaving the tab control must not run tab changes on a window going away.
    disconnect(tabs_, nullptr, this, nullptr);
    // The page draws the configuration logic: it goes first.
    delete configurationPage_;
    delete terminalPage_;
    // Its run ends before the radio and the output window go.
    delete rangeTestPage_;
    // logic_ is held only by reference, so its callbacks into this window are cleared before the
    // window goes.
    logic_.SetPortReopen(nullptr);
    logic_.SetChanged(nullptr);
    logic_.PcSettings().SetUsbAdapterCallback(nullptr);
}

void CTesmarDlg::TabChanged(int index) {
    // The logic learns of the new tab first, so Redraw reads the new state. The menu bar then
    // holds one menu: index 1 on Terminal, 2 on Modem Configuration, 0 on the other tabs.
    logic_.ChangeTab(index);
    rangeTestPage_->ShowTransmitPanels();
    terminalPage_->SetActive(index == kTabTerminal);
    menuBar_->clear();
    const int menu = index == kTabTerminal ? 1 : index == kTabModemConfiguration ? 2 : 0;
    menuBar_->addMenu(menus_[static_cast<std::size_t>(menu)]);
    // On PC Settings the status line is emptied, and Redraw does not refill it there.
    if (index == kTabPcSettings)
        status_->clear();
    Redraw();
}

void CTesmarDlg::Redraw() {
    setWindowTitle(Text(logic_.Title()));
    const std::string& name = logic_.PortName();
    // An empty port name is shown as NONE.
    portName_->setText(Text(name.empty() ? std::string("NONE") : name));
    if (logic_.CurrentTab() != kTabPcSettings)
        status_->setText(Text(logic_.StatusLine()));
    const std::string label = logic_.UsbButtonLabel();
    // An empty label hides the USB button.
    usbButton_->setVisible(!label.empty());
    usbButton_->setText(Text(label));
}

// Item i sends command kPortCommandFirst + i, so the third port sends kPortCommandFirst + 2. The
// item checked is the index that CheckedPort returns.
QMenu* CTesmarDlg::BuildPortMenu() {
    auto* menu = new QMenu(this);
    const std::vector<std::string> ports = logic_.PortMenu();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        QAction* action = menu->addAction(Text(ports[i]));
        action->setCheckable(true);
        action->setChecked(static_cast<int>(i) == logic_.CheckedPort());
        const int command = kPortCommandFirst + static_cast<int>(i);
        connect(action, &QAction::triggered, this,
                [this, command] { logic_.MenuCommand(command); });
    }
    return menu;
}

QMenu* CTesmarDlg::BuildBaudMenu() {
    auto* menu = new QMenu(this);
    const std::vector<unsigned> rates = logic_.BaudMenu();
    for (std::size_t i = 0; i < rates.size(); ++i) {
        QAction* action = menu->addAction(QString::number(rates[i]));
        action->setCheckable(true);
        action->setChecked(static_cast<int>(i) == logic_.CheckedBaud());
        // The commands are numbered the same way as the port menu, from kBaudCommandFirst, and
        // CheckedBaud picks the checked rate.
        const int command = kBaudCommandFirst + static_cast<int>(i);
        connect(action, &QAction::triggered, this,
                [this, command] { logic_.MenuCommand(command); });
    }
    return menu;
}

void CTesmarDlg::PopUp(QMenu* menu) {
    // Each click builds a new menu; WA_DeleteOnClose frees it once it closes. Both menus open at
    // the top-left corner of the status label.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(status_->mapToGlobal(QPoint(0, 0)));
}

bool CTesmarDlg::eventFilter(QObject* watched, QEvent* event) {
    // A release on either label opens its menu only while the logic offers menus, and the event is
    // then consumed. Every other event goes on to QDialog.
    if (event->type() == QEvent::MouseButtonRelease && logic_.MenusOffered()) {
        if (watched == portName_) {
            PopUp(BuildPortMenu());
            return true;
        }
        if (watched == status_) {
            PopUp(BuildBaudMenu());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CTesmarDlg::RunTestQuery() {
    // One Test / Query window at a time: its button is off until the window is answered.
    if (testQueryRunning_)
        return;
    testQueryRunning_ = true;
    pcSettings_->SetTestQueryEnabled(false);
    // The lambda builds SModemTestSettings from the PC Settings logic: port settings and name,
    // guard times, command character, response timeout and API mode.
    CComPortSetup& pc = logic_.PcSettings();
    CModemTest test(
        [&pc] {
            SModemTestSettings s;
            s.port = pc.GetPortSettings();
            pc.GetPortName(s.portName);
            const SCommandTiming timing = pc.GetCommandTiming();
            s.guardTimeAfter = timing.guardTimeAfter;
            s.guardTimeBefore = timing.guardTimeBefore;
            s.commandChar = static_cast<std::uint8_t>(timing.commandChar);
            s.responseTimeout = pc.GetResponseTimeout();
            s.apiEnabled = pc.ApiMode();
            return s;
        },
        modemName_);
    // The flag and the button are restored only after Run returns.
    test.Run();
    pcSettings_->SetTestQueryEnabled(true);
    testQueryRunning_ = false;
}

void CTesmarDlg::ShowOutput(const std::string& text, Colour colour) {
    // Only outputs_[0] is used, and it is cleared first, so each call shows just the new text.
    COutputDlg* output = outputs_[0];
    output->Clear();
    output->Append(text, colour);
    output->show();
    output->raise();
}

void CTesmarDlg::ShowReceivePage() {
    rangeTestPage_->SelectReceivePage();
}

void CTesmarDlg::SetLoopBack(bool loopBack) {
    rangeTestPage_->SetLoopBack(loopBack);
}

// The other tabs are locked one by one as well: Ctrl+Tab does not ask the tab bar.
void CTesmarDlg::EnableTabs(bool enable) {
    // The current tab stays enabled so the page in use keeps working, and SetTabsLocked passes the
    // lock state on to the logic.
    tabs_->tabBar()->setEnabled(enable);
    for (int i = 0; i < tabs_->count(); ++i)
        if (i != tabs_->currentIndex())
            tabs_->setTabEnabled(i, enable);
    logic_.SetTabsLocked(!enable);
}

void CTesmarDlg::ShowTerminalTab() {
    // When Terminal is already current, setCurrentIndex would emit nothing, so TabChanged is
    // called directly to redo the tab's setup.
    if (tabs_->currentIndex() == kTabTerminal)
        TabChanged(kTabTerminal);
    else
        tabs_->setCurrentIndex(kTabTerminal);
}

bool CTesmarDlg::ShowHelpFile(const std::string& fileName, bool clear) {
    COutputDlg* output = outputs_[0];
    // The window is shown even when the file could not be opened, so the red notice can be seen.
    const bool shown = output->ShowHelpFile(fileName, clear);
    output->show();
    return shown;
}

void CTesmarDlg::ShowModemVersion(std::uint32_t version) {
    logic_.ShowModemVersion(version);
}
void CTesmarDlg::RefreshPortStatus() {
    logic_.RefreshPortStatus();
}
void CTesmarDlg::ShowModemStatus(const std::string& text) {
    logic_.ShowModemStatus(text);
}

void CTesmarDlg::ShowAbout() {
    // The box shows the title, the build version, the build date and time, and the home folder
    // with native separators.
    const QString title = QStringLiteral("About ") + Text(TheApp().title) + QStringLiteral(" ...");
    const QString text =
        Text(TheApp().title) + QStringLiteral(" ") + QStringLiteral(KORVANE_VERSION) +
        QStringLiteral("\nBuilt ") + QStringLiteral(__DATE__ "  " __TIME__) + QStringLiteral("\n") +
        QDir::toNativeSeparators(QString::fromStdString(HomeFolderPath().string()));
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.exec();
}

void CTesmarDlg::OpenWebPage() {
    // When no browser can be started, the address is shown in a message box instead.
    if (QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerWebPage))))
        return;
    Host().MessageBox(std::string(kNoBrowserText) + "\n" + kMakerWebPage, "Web Page",
                      MsgButtons::Ok, MsgIcon::Information);
}

void CTesmarDlg::keyPressEvent(QKeyEvent* event) {
    // Escape is accepted and dropped; every other key goes on to QDialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTesmarDlg::done(int result) {
    // Closing stops here when there are unsaved edits and the answer is not Yes. Otherwise the
    // terminal is deactivated, the logic is closed and every output window is closed before the
    // dialog finishes.
    if (configuration_->HasUnsavedEdits() &&
        Host().MessageBox(kUnsavedEditsText, "Question", MsgButtons::YesNo, MsgIcon::Question) !=
            MsgAnswer::Yes)
        return;
    terminalPage_->SetActive(false);
    logic_.Close();
    for (COutputDlg* output : outputs_)
        output->close();
    QDialog::done(result);
}
