// The Network Interface page against simulated boards on the loopback network: the ports with
// the boards' hardware addresses, a new port queued through the Add Com Port dialog and
// applied, the Change IP dialog's masked hardware-address edit, and the page's screenshot.
#include "ethernet/ConfigTovoEDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <functional>

#include "MainWindowHarness.h"
#include "app/QtHost.h"
#include "common/IniFile.h"
#include "ethernet/ChangeJIGEIPDLG.h"
#include "ethernet/TovoEAssignPort.h"
#include "sim/SimBoardNetwork.h"
#include "support/TempFolder.h"
#include "widgets/mEdit.h"

namespace {

// Answers the modal windows that come up, in order, each by its own hand.
class CModalAnswers {
  public:
    using Answer = std::function<bool(QWidget* modal)>;
    // A 20 ms timer checks the active modal window, because the code that opens the window blocks
    // until it closes. Only the front answer is tried. If it accepts the window, the answer is
    // dropped and the window remembered, so a window still closing is not offered to the next
    // answer. If it declines, the answer is tried again on a later tick.
    CModalAnswers() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && !answers_.empty() && modal != last_ && answers_.front()(modal)) {
                last_ = modal;
                answers_.pop_front();
            }
        });
        poll_.start(20);
    }
    void Add(Answer answer) { answers_.push_back(std::move(answer)); }
    // True once every queued answer has handled its window; the tests wait on it with a timeout.
    bool Done() const { return answers_.empty(); }

  private:
    QTimer poll_;
    std::deque<Answer> answers_;
    // The window the last answer handled. It is compared by address only.
    QWidget* last_ = nullptr;
};

// A message box with this caption, answered with the button.
CModalAnswers::Answer Press(const QString& caption, QMessageBox::StandardButton button,
                            QString* text = nullptr) {
    // Captures the caption, button and text pointer by value. It declines any other window, and it
    // copies the box's text before the click closes it.
    return [=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || box->windowTitle() != caption)
            return false;
        if (text)
            *text = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
        return true;
    };
}

class ConfigTovoEDlgTest : public ::testing::Test {
  protected:
    ConfigTovoEDlgTest() {
        // Two simulated boards answer on loopback addresses. Start reporting false is treated as
        // success.
        network.AddBoard({"127.0.0.2", {0x00, 0x20, 0x4A, 0x0A, 0x1B, 0x01}});
        network.AddBoard({"127.0.0.3", {0x00, 0x20, 0x4A, 0x0A, 0x1B, 0x02}});
        EXPECT_FALSE(network.Start());
        home.WriteFile(kRedirectorFileName, std::string("[") + kRedirectorKey +
                                                "]\nCOM3.Service0=sz:IP:127.0.0.2:3001\n"
                                                "COM4.Service0=sz:IP:127.0.0.3:3001\n"
                                                "COM5.Service0=sz:IP:127.0.0.9:3001\n");
        SDiscoverySettings s;
        s.broadcastAddress = "127.0.0.1";
        s.boardPort = network.Port();
        s.localPort = 0;
        auto logic = std::make_unique<CConfigTovoE>(home / kRedirectorFileName, s);
        logic->SetToolFolder(home.Path());
        page = std::make_unique<CConfigTovoEDlg>(std::move(logic));
        // Counts port-change notices; one Apply must give exactly one.
        page->SetPortsChangedCallback([this] { ++portsChanged; });
        page->resize(640, 480);
        page->show();
    }

    std::vector<std::vector<std::string>> Rows() const {
        std::vector<std::vector<std::string>> rows;
        // Each row is the first four column texts: port, IP address, hardware address and status.
        QTreeWidget* list = page->PortList();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            std::vector<std::string> row;
            for (int c = 0; c < 4; ++c)
                row.push_back(list->topLevelItem(i)->text(c).toStdString());
            rows.push_back(row);
        }
        return rows;
    }

    CQtHost host;
    CHostScope scope{host};
    CTempFolder home;
    CSimBoardNetwork network;
    std::unique_ptr<CConfigTovoEDlg> page;
    int portsChanged = 0;
};

TEST_F(ConfigTovoEDlgTest, PortsShowTheBoardsFoundAndANewPortIsApplied) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    // Discovery runs in the background, so the rows are checked only after the page reports it has
    // started.
    QTRY_VERIFY_WITH_TIMEOUT(page->Started(), 20000);
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{
                          {"COM3", "127.0.0.2", "00-20-4A-0A-1B-01", "On line"},
                          {"COM4", "127.0.0.3", "00-20-4A-0A-1B-02", "On line"},
                          {"COM5", "127.0.0.9", "", "Off line"}}));
    EXPECT_FALSE(page->DiscoveryToolButton()->isEnabled());
    EXPECT_FALSE(page->DiscoveryToolButton()->toolTip().isEmpty());
    EXPECT_EQ(page->NewPortButton()->text(), QStringLiteral("New Com Port..."));
    // The card panel depends on the network cards of the machine running the test, so both
    // outcomes are accepted.
    if (page->Cards()->count() > 0)
        EXPECT_TRUE(page->CardText()->text().startsWith(QStringLiteral("IP Address: \t")));
    else
        EXPECT_EQ(page->CardText()->text(), QStringLiteral("No network cards found"));
    SaveScreenshot(page.get(), QStringLiteral("network-interface"));

    // A new port to the board at 127.0.0.3, which COM4 already reaches.
    CModalAnswers answers;
    std::vector<std::string> assigned;
    answers.Add([&](QWidget* modal) {
        auto* dialog = qobject_cast<CTovoEAssignPort*>(modal);
        if (!dialog)
            return false;
        QTreeWidget* boards = dialog->Boards();
        for (int i = 0; i < boards->topLevelItemCount(); ++i)
            assigned.push_back(boards->topLevelItem(i)->text(0).toStdString() + " " +
                               boards->topLevelItem(i)->text(2).toStdString());
        boards->setCurrentItem(boards->topLevelItem(1));
        dialog->FreePorts()->setCurrentRow(1);  // COM2
        SaveScreenshot(dialog, QStringLiteral("add-com-port"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(page->NewPortButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answers.Done(), 20000);
    EXPECT_EQ(assigned, (std::vector<std::string>{"127.0.0.2 COM3", "127.0.0.3 COM4"}));
    ASSERT_EQ(Rows().size(), 4u);
    // The new port is listed as queued, with no hardware address yet, until Apply writes it.
    EXPECT_EQ(Rows()[3], (std::vector<std::string>{"COM2", "127.0.0.3", "", "Queued as new"}));

    QString reboot;
    answers.Add(Press(QStringLiteral("Reboot computer"), QMessageBox::Ok, &reboot));
    // Apply brings up the reboot box. After it, the redirector file holds COM2's service, and the
    // port list entries begin with the new port, with "tcp:" in place of "sz:IP:".
    QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answers.Done(), 20000);
    EXPECT_EQ(reboot.toStdString(), kRebootText);
    EXPECT_EQ(portsChanged, 1);
    CIniFile saved;
    saved.Load(home / kRedirectorFileName);
    EXPECT_EQ(saved.Get(kRedirectorKey, "COM2.Service0"), "sz:IP:127.0.0.3:3001");
    EXPECT_EQ(CPortRedirector::PortListEntries(home / kRedirectorFileName).front(),
              "Ethernet Com Port COM2 (tcp:127.0.0.3:3001)");
}

TEST(ConfigTovoEDlgNewInstall, FinishesTheSetupOnce) {
    CQtHost host;
    CHostScope scope{host};
    CTempFolder home;
    // COM1 has an empty service and newInstall is set, so showing the page starts the first-time
    // setup: a "Setup Com Port" box, then the assign dialog.
    home.WriteFile(kRedirectorFileName, std::string("[") + kRedirectorKey +
                                            "]\nCOM1.Service0=sz:\nnewInstall=dword:00000001\n");
    CSimBoardNetwork network;
    network.AddBoard({"127.0.0.2", {0x00, 0x20, 0x4A, 0x0A, 0x1B, 0x01}});
    ASSERT_FALSE(network.Start());
    SDiscoverySettings s;
    s.broadcastAddress = "127.0.0.1";
    s.boardPort = network.Port();
    s.localPort = 0;
    CConfigTovoEDlg page(std::make_unique<CConfigTovoE>(home / kRedirectorFileName, s));
    QString setup;
    bool dialogShown = false;
    CModalAnswers answers;
    // Both answers are queued before show, because the setup's windows come up once the page is
    // shown.
    answers.Add(Press(QStringLiteral("Setup Com Port"), QMessageBox::Ok, &setup));
    answers.Add([&](QWidget* modal) {
        auto* dialog = qobject_cast<CTovoEAssignPort*>(modal);
        if (!dialog)
            return false;
        dialogShown = true;
        // The port without an address is selected: only the address is asked for.
        EXPECT_EQ(dialog->IpAddress(), "127.0.0.2");
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        return true;
    });
    page.show();
    QTRY_VERIFY_WITH_TIMEOUT(answers.Done(), 20000);
    EXPECT_EQ(setup.toStdString(), kNewInstallText);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(page.PortList()->topLevelItem(0)->text(1), QStringLiteral("127.0.0.2"));
    // The address is only queued: the redirector has pending changes. newInstall is written back
    // as 0, so the setup does not run again.
    EXPECT_TRUE(page.Logic().Redirector().HasPendingChanges());
    CIniFile saved;
    saved.Load(home / kRedirectorFileName);
    EXPECT_EQ(saved.Get(kRedirectorKey, "newInstall"), "dword:00000000");
}

TEST(ChangeJIGEIPDLG, MaskedHardwareAddressAndTheOkRule) {
    // The hardware edit is masked as six two-figure groups joined by dashes, 17 characters in all.
    CChangeJIGEIPDLG dialog("00-20-4A-12-34-56", "192.168.1.10");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    CmEdit* mac = dialog.HardwareEdit();
    EXPECT_EQ(mac->text(), QStringLiteral("00-20-4A-12-34-56"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    SaveScreenshot(&dialog, QStringLiteral("change-ip"));

    // Typing into the last figure of a group carries the caret over the dash.
    mac->setFocus();
    QTest::keyClick(mac, Qt::Key_Home);
    // Typed letters are shown in upper case. After a group's second figure the caret skips the
    // dash: "0", "a" and "1" leave it at 4, just after the first figure of the second group.
    QTest::keyClicks(mac, "0a1");
    EXPECT_EQ(mac->text(), QStringLiteral("0A-10-4A-12-34-56"));
    EXPECT_EQ(mac->cursorPosition(), 4);
    QTest::keyClicks(mac, "zb");  // z is not a figure of the mask
    EXPECT_EQ(mac->text(), QStringLiteral("0A-1B-4A-12-34-56"));
    EXPECT_EQ(dialog.HardwareAddress(), "0A-1B-4A-12-34-56");

    // Backspace empties the figure before the caret; OK waits for all twelve.
    QTest::keyClick(mac, Qt::Key_Backspace);
    // An emptied figure shows as '_'. OK stays disabled until all twelve figures are filled again.
    EXPECT_EQ(mac->text(), QStringLiteral("0A-1_-4A-12-34-56"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QTest::keyClicks(mac, "b");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Ctrl+Right jumps to the next group, End past the last.
    QTest::keyClick(mac, Qt::Key_Home);
    QTest::keyClick(mac, Qt::Key_Right, Qt::ControlModifier);
    // From the start, Ctrl+Right goes to 3, the first figure of the second group, and End goes to
    // 17, the full length.
    EXPECT_EQ(mac->cursorPosition(), 3);
    QTest::keyClick(mac, Qt::Key_End);
    EXPECT_EQ(mac->cursorPosition(), 17);

    dialog.IpEdit()->setText(QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.IpEdit()->setText(QStringLiteral("192.168.1.300"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    dialog.IpEdit()->setText(QStringLiteral("192.168.1.11"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // Empty arguments fill both edits with zero figures, and OK stays disabled, just as it does
    // for 0.0.0.0.
    CChangeJIGEIPDLG empty("", "");
    EXPECT_EQ(empty.HardwareEdit()->text(), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(empty.IpEdit()->text(), QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(empty.OkButton()->isEnabled());
}

}  // namespace
