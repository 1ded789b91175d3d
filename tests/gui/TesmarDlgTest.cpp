// The main window on the offscreen platform: tabs, status line, menus, USB adapter button,
// Setup.ini, and Test / Query end to end against the simulated modem. Screenshots of every
// page and of the Test / Query window go to the build folder.
#include "app/TesmarDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "TestQueryWatch.h"
#include "app/MessageDlg.h"
#include "app/OutputDlg.h"
#include "app/QtHost.h"
#include "app/TesmarApp.h"
#include "app/TesmarLogic.h"
#include "pcsettings/ComPortSetup.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"
#include "support/TempFolder.h"

namespace {

const std::vector<std::string> kPorts = {
    "Communications Port (/dev/ttyS0)",
    "Halden Varro Pendrel (/dev/ttyUSB1)",
    "Simulated Varro modem (sim:gui-varro)",
};

// Writes a PNG of the widget as it is drawn now into a "screenshots" folder under the working
// directory. mkpath creates the folder on first use and also succeeds when it already exists. The
// result of save is ignored, so a screenshot that cannot be written never fails a test.
void SaveScreenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    widget->grab().save(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
}

// Each test gets its own host scope, temporary home folder, port setup, logic and shown main
// window. The member order matters: pc is built from home, and logic from pc. Members are
// destroyed in reverse order, so the window goes first, while the logic and settings it was built
// from still exist.
class TesmarDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears the flags on the shared application object, so state left by an earlier test
        // cannot change this window.
        TheApp().ResetFlags();
        Open();
    }
    void TearDown() override {
        // The window is released before the flags are reset and before the fixture destroys logic
        // and pc.
        window.reset();
        TheApp().ResetFlags();
    }

    // Rebuilds the logic and the window over the same pc. The old window is released before the
    // logic is replaced, so it never outlives the logic it was made from. A failed exposure check
    // returns only from Open; the test body still runs.
    void Open() {
        window.reset();
        logic = std::make_unique<CTesmarLogic>(pc, TheApp());
        window = std::make_unique<CTesmarDlg>(*logic);
        window->show();
        // Waits until the offscreen platform reports the window as exposed, so later grabs and
        // clicks act on a laid-out window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The list is found by its object name. The result is null if the window has no child with
    // that name.
    QListWidget* PortList() { return window->findChild<QListWidget*>(QStringLiteral("portList")); }

    CQtHost host;
    CHostScope scope{host};
    CTempFolder home;
    // The port names come from the lambda, not from the system, so every test sees the same three
    // entries. Setup.ini lives in the temporary folder, so no settings file outside it is read or
    // written.
    CComPortSetup pc{[] { return kPorts; }, home / "Setup.ini"};
    std::unique_ptr<CTesmarLogic> logic;
    std::unique_ptr<CTesmarDlg> window;
};

// processEvents lets each tab change reach the logic before CurrentTab is read, and it lets the
// page lay out before its screenshot.
TEST_F(TesmarDlgTest, TabsInTheirOrderAndEveryPageOnScreen) {
    QTabWidget* tabs = window->Tabs();
    ASSERT_EQ(tabs->count(), 4);
    const char* names[] = {"PC Settings", "Range Test", "Terminal", "Modem Configuration"};
    const char* shots[] = {"pc-settings", "range-test", "terminal", "modem-configuration"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i).toStdString(), names[i]);
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(logic->CurrentTab(), i);
        SaveScreenshot(window.get(), QString::fromLatin1(shots[i]));
    }
    // The fresh folder has no Setup.ini, and the title then carries the device name of the first
    // port entry.
    EXPECT_EQ(window->windowTitle().toStdString(), "[/dev/ttyS0] Korvane");
}

TEST_F(TesmarDlgTest, StatusLineAndTabChangeIntoTheSharedRadio) {
    pc.SelectPort(1);
    pc.SelectBaud(115200);
    pc.SetParity("EVEN");
    pc.SetFlowControl("HARDWARE");
    pc.SetGuardTimeBefore("250");
    // The checks below run after this tab change. They expect pc's port, baud, parity, flow
    // control and guard time to show up in the status line, the port label, the title and the
    // shared radio.
    window->Tabs()->setCurrentIndex(kTabTerminal);
    // The Terminal tab adds its received-byte count.
    EXPECT_EQ(window->StatusLabel()->text().toStdString(), " 115200 8-E-1  FLOW:HW    Rx: 0 bytes");
    EXPECT_EQ(window->PortNameLabel()->text().toStdString(), "/dev/ttyUSB1");
    EXPECT_EQ(window->windowTitle().toStdString(), "[/dev/ttyUSB1] Korvane");
    CRadio& radio = logic->Radio();
    EXPECT_EQ(radio.PortName(), "/dev/ttyUSB1");
    EXPECT_EQ(radio.PortSettings().baudRate, 115200u);
    // Flow control "HARDWARE" appears in the radio as CTS output flow and on the status line as
    // FLOW:HW. The guard time string "250" reaches the radio as the number 250.
    EXPECT_TRUE(radio.PortSettings().ctsOutFlow);
    EXPECT_EQ(radio.GuardTimeBefore(), 250);
    // The first menu of the bar follows the tab: the Terminal menu on the Terminal tab, the
    // Configuration menu on the Modem Configuration tab.
    EXPECT_EQ(window->MenuBar()->actions().at(0)->text().toStdString(), "&Terminal");
    window->Tabs()->setCurrentIndex(kTabModemConfiguration);
    EXPECT_EQ(window->MenuBar()->actions().at(0)->text().toStdString(), "&Configuration");
    // The version is printed as four hex digits, so 0x10A5 gives "Ver:10A5". It takes the place of
    // the Rx count shown on the Terminal tab.
    window->ShowModemVersion(0x10A5);
    EXPECT_EQ(window->StatusLabel()->text().toStdString(), " 115200 8-E-1  FLOW:HW   Ver:10A5");
}

TEST_F(TesmarDlgTest, PortAndBaudMenusChangeTheSettings) {
    window->Tabs()->setCurrentIndex(kTabModemConfiguration);
    // The menu is held by a unique_ptr, so it is deleted at the end of the test. Of its nine
    // entries, 9600 at index 3 is checked by default and 115200 is at index 7.
    std::unique_ptr<QMenu> baud(window->BuildBaudMenu());
    ASSERT_EQ(baud->actions().size(), 9);
    EXPECT_TRUE(baud->actions().at(3)->isChecked());  // 9600
    // Triggering index 7 sets pc's baud to "115200". The status line then shows the default parity
    // and flow control as "8-N-1" and "FLOW:NONE".
    baud->actions().at(7)->trigger();
    EXPECT_EQ(pc.Baud(), "115200");
    EXPECT_EQ(window->StatusLabel()->text().toStdString(), " 115200 8-N-1  FLOW:NONE  ");

    // The port menu has one action per kPorts entry, with the first entry checked. Triggering the
    // third entry updates both the label and the port list row, so the menu and the list stay in
    // step.
    std::unique_ptr<QMenu> ports(window->BuildPortMenu());
    ASSERT_EQ(ports->actions().size(), 3);
    EXPECT_TRUE(ports->actions().at(0)->isChecked());
    ports->actions().at(2)->trigger();
    EXPECT_EQ(window->PortNameLabel()->text().toStdString(), "sim:gui-varro");
    EXPECT_EQ(PortList()->currentRow(), 2);

    // Clicking the status line pops the baud menu up; on the PC Settings tab nothing pops up.
    QTest::mouseClick(window->StatusLabel(), Qt::LeftButton);
    EXPECT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
    // The popup is closed before the next click, or it would still be the active popup when the
    // next check runs.
    QApplication::activePopupWidget()->close();
    window->Tabs()->setCurrentIndex(kTabPcSettings);
    QTest::mouseClick(window->StatusLabel(), Qt::LeftButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The button shows only for the second port entry. On the Terminal tab it cycles through four
// labels. On the Modem Configuration tab it toggles between two labels. Leaving the Terminal tab
// puts it back to its first label.
TEST_F(TesmarDlgTest, UsbAdapterButtonCyclesOnTheTerminalTabAndResetsOnLeaving) {
    EXPECT_FALSE(window->UsbButton()->isVisible());
    // Selecting row 1 is what makes the button appear; row 0, selected at start, leaves it hidden.
    PortList()->setCurrentRow(1);  // the Pendrel adapter
    ASSERT_TRUE(window->UsbButton()->isVisible());
    EXPECT_EQ(window->UsbButton()->text().toStdString(), "Merrow");
    window->Tabs()->setCurrentIndex(kTabTerminal);
    std::vector<std::string> labels;
    // After four clicks the label is back at the first one, so the sequence is a cycle of four.
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(window->UsbButton(), Qt::LeftButton);
        labels.push_back(window->UsbButton()->text().toStdString());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Varro", "VA DOUT", "ME DOUT", "Merrow"}));
    // Three clicks from the first label leave the third label showing before the tab is left.
    QTest::mouseClick(window->UsbButton(), Qt::LeftButton);
    QTest::mouseClick(window->UsbButton(), Qt::LeftButton);
    QTest::mouseClick(window->UsbButton(), Qt::LeftButton);
    ASSERT_EQ(window->UsbButton()->text().toStdString(), "ME DOUT");
    // Leaving the Terminal tab resets the label even though the button was part-way through its
    // cycle.
    window->Tabs()->setCurrentIndex(kTabModemConfiguration);
    EXPECT_EQ(window->UsbButton()->text().toStdString(), "Merrow");
    QTest::mouseClick(window->UsbButton(), Qt::LeftButton);
    QTest::mouseClick(window->UsbButton(), Qt::LeftButton);
    EXPECT_EQ(window->UsbButton()->text().toStdString(), "Merrow");  // Varro and back
}

// accept() writes Setup.ini. It stores the whole port entry text, not just the device name,
// together with the baud.
TEST_F(TesmarDlgTest, SetupIniIsWrittenOnCloseAndReadAtStart) {
    PortList()->setCurrentRow(2);
    pc.SelectBaud(57600);
    window->accept();
    const std::string written = home.ReadFile("Setup.ini");
    EXPECT_NE(written.find("CurrentPort=Simulated Varro modem (sim:gui-varro)"), std::string::npos);
    EXPECT_NE(written.find("Baud=57600"), std::string::npos);

    // A second setup object on the same file stands in for the next start of the program. It must
    // read back the entry and the baud that accept() wrote.
    CComPortSetup fresh([] { return kPorts; }, home / "Setup.ini");
    CTesmarLogic freshLogic(fresh, TheApp());
    CTesmarDlg again(freshLogic);
    EXPECT_EQ(fresh.Baud(), "57600");
    EXPECT_EQ(fresh.SelectedEntry(), kPorts[2]);
}

TEST_F(TesmarDlgTest, TestQueryAgainstTheSimulatedModem) {
    SSimConfig config;
    // The modem's guard time and the guard time that pc sends with (set below) are both 100 ms, so
    // they agree. The short guard time and the 100 ms response timeout keep the run short.
    config.guardTimeMs = 100;
    config.pacing = false;
    auto modem = std::make_shared<CSimModem>(config);
    // The name matches the device of the third port entry, so selecting row 2 routes the port to
    // this modem.
    RegisterSimModem("gui-varro", modem);
    PortList()->setCurrentRow(2);
    pc.SetGuardTimeBefore("100");
    pc.SetResponseTimeout(100);

    // The test runs inside the click; the result is read and OK pressed from a timer.
    std::string title;
    std::string result;
    {
        // The watch must exist before the click. The click does not return until the test is over,
        // and only the watch's timer reads and closes the result window. Its block ends before the
        // checks, so its timer is stopped by then.
        CTestQueryWatch watch(
            [](CMessageDlg* box) { SaveScreenshot(box, QStringLiteral("test-query")); });
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("testQuery")),
                          Qt::LeftButton);
        // Title and Verdict stay empty if no result window ever showed a verdict.
        title = watch.Title();
        result = watch.Verdict();
    }
    EXPECT_EQ(title, "Com test / Query Modem");
    EXPECT_EQ(result,
              "Communication with modem..OK\r\nModem firmware version = 10A5\r\n"
              "Modem type = Name unknown (ID = 242118)\r\n\r\nSerial Number = 13A20040B1C2D3\r\n");
    // The modem must be back in transparent mode, which shows the query left command mode.
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);  // it left command mode
    // Removes the registration, so the name does not stay bound to this modem for later tests.
    UnregisterSimModem("gui-varro");
}

TEST_F(TesmarDlgTest, OutputWindowAndEnableTabs) {
    // The colour is given as the number 0x008000. The check is only that the output window shows
    // the text.
    window->ShowOutput("Read parameters..OK\r\n", 0x008000);
    EXPECT_TRUE(window->MainOutput()->isVisible());
    EXPECT_EQ(window->MainOutput()->GetText(), "Read parameters..OK\r\n");
    // For a missing help file, ShowHelpFile returns false and replaces the output text with "Help
    // not available".
    EXPECT_FALSE(window->ShowHelpFile((home / "missing.rtf").string(), true));
    EXPECT_EQ(window->MainOutput()->GetText(), "Help not available\r\n");
    window->EnableTabs(false);
    EXPECT_FALSE(window->Tabs()->tabBar()->isEnabled());
    // The tab bar is enabled again before ShowTerminalTab, which must then make Terminal the
    // current tab.
    window->EnableTabs(true);
    window->ShowTerminalTab();
    EXPECT_EQ(window->Tabs()->currentIndex(), kTabTerminal);
}

}  // namespace
