// The Range Test tab in the main window against a simulated modem and its far end: a run
// clicked through to its end with the panel, chart and results file, Stop giving back the
// controls, and the packet data and API frame panels.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "MainWindowHarness.h"
#include "TerminalFixture.h"
#include "app/OutputDlg.h"
#include "app/TesmarApp.h"
#include "rangetest/DialogSetupAPITxFrame.h"
#include "rangetest/RadioControlDlg.h"
#include "rangetest/RangeChartDlg.h"
#include "rangetest/StatsDlg.h"
#include "rangetest/TransmitData.h"
#include "rangetest/TransmitDlg.h"
#include "sim/SimModem.h"
#include "terminal/EditSendData.h"

namespace {

// qWait processes events while it sleeps, so widget updates and queued signals from the run arrive
// between polls. On timeout this records a non-fatal failure and returns false; callers wrap it in
// ASSERT_TRUE to stop the test.
bool WaitFor(const std::function<bool()>& done, const char* what, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            ADD_FAILURE() << "timed out waiting for " << what;
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

void ClickBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    // Clicks the centre of the tick square where the style places it, so the click lands on the
    // box itself whatever the widget's width.
    const QRect tick = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, tick.center());
}

// Select-all and Delete, then typing key by key, leaves exactly `text` in the field. The text goes
// through the field's input handling as a user's keystrokes would.
void Type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The main window on a simulated modem with a far end, the Range Test tab selected.
class CRangeTab {
  public:
    // api: the program's API flag, taken over at the tab change.
    CRangeTab(const std::string& name, SSimLinkConfig link, SSimConfig config = {},
              bool api = false)
        : modem_(std::make_shared<CSimModem>(Fast(config))),
          registration_(name, modem_),
          harness_({"Test port (sim:" + name + ")"}) {
        // Set before the tab change at the end of the constructor, since the page takes the flag
        // over at that change.
        TheApp().apiMode = api ? 1 : 0;
        link_ = std::make_shared<CSimRemoteLink>(std::move(link));
        modem_->SetRemoteLink(link_);
        harness_.PcSettings().SelectPort(0);
        // The guard times match the 50 ms that Fast gives the simulated modem.
        harness_.PcSettings().SetGuardTimeBefore("50");
        harness_.PcSettings().SetGuardTimeAfter("50");
        // Selected last, after the port and guard times are set. processEvents lets the tab-change
        // handling finish before the test touches the page.
        harness_.Window().Tabs()->setCurrentIndex(kTabRangeTest);
        QApplication::processEvents();
    }
    // Leaves the Range Test tab before the members are destroyed in reverse order: link_,
    // harness_, registration_, then modem_.
    ~CRangeTab() { harness_.Window().Tabs()->setCurrentIndex(kTabPcSettings); }

    static SSimConfig Fast(SSimConfig config) {
        // A 50 ms guard time and no pacing keep whole runs short.
        config.guardTimeMs = 50;
        config.pacing = false;
        return config;
    }
    CRadioControlDlg& Page() { return *harness_.Window().RangeTestPage(); }
    template <typename T>
    T* Find(const char* name) {
        return Page().findChild<T*>(QString::fromLatin1(name));
    }
    bool TabsEnabled() { return harness_.Window().Tabs()->tabBar()->isEnabled(); }
    CMainWindowHarness& Harness() { return harness_; }
    CSimRemoteLink& Link() { return *link_; }
    CSimModem& Modem() { return *modem_; }

  private:
    // Declaration order is construction order. modem_ must exist before registration_ takes it,
    // and the registration must exist before harness_ opens the "sim:" port by name.
    std::shared_ptr<CSimModem> modem_;
    CSimModemRegistration registration_;
    CMainWindowHarness harness_;
    std::shared_ptr<CSimRemoteLink> link_;
};

TEST(RangeTestTab, LoopBackRunShowsCountsChartAndSavesOneLinePerPacket) {
    SSimLinkConfig link;
    link.packetLength = 32;
    // With a fixed seed the random losses repeat from run to run. Packets 40 to 43 are always
    // lost, so at least 4 are bad.
    link.lossRate = 0.08;
    link.corruptRate = 0.03;
    link.seed = 7;
    link.distanceMetres = 5;
    link.metresPerPacket = 15;
    link.lostPackets = {40, 41, 42, 43};
    CRangeTab tab("range-gui", link);

    EXPECT_EQ(tab.Find<QPushButton>("start")->text(), "&Start");
    EXPECT_TRUE(tab.Find<QRadioButton>("loopBackMode")->isChecked());
    EXPECT_TRUE(tab.Find<QRadioButton>("rxMode")->isHidden());
    EXPECT_EQ(tab.Page().PacketEdit()->toPlainText().toStdString(), CreatePacketData(32));

    QTest::mouseClick(tab.Find<QPushButton>("advanced"), Qt::LeftButton);
    EXPECT_EQ(tab.Find<QPushButton>("advanced")->text(), "<<< Hide");
    ClickBox(tab.Find<QCheckBox>("stopAt"));
    EXPECT_EQ(tab.Find<QLineEdit>("stopAtCount")->text(), "100");
    // A 150 ms receive timeout makes each lost packet end quickly.
    Type(tab.Find<QLineEdit>("receiveTimeout"), QStringLiteral("150"));
    ClickBox(tab.Page().StatsPanel()->RssiBox());
    EXPECT_TRUE(tab.Page().StatsPanel()->RssiBar()->isEnabled());

    QTest::mouseClick(tab.Find<QPushButton>("start"), Qt::LeftButton);
    EXPECT_EQ(tab.Find<QPushButton>("start")->text(), "&Stop");
    EXPECT_FALSE(tab.TabsEnabled());
    EXPECT_FALSE(tab.Find<QCheckBox>("stopAt")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return tab.Find<QPushButton>("start")->text() == "&Start"; },
                        "the end of the run"));
    EXPECT_TRUE(tab.TabsEnabled());
    EXPECT_TRUE(tab.Find<QCheckBox>("stopAt")->isEnabled());
    EXPECT_EQ(tab.Page().SubTabs()->currentIndex(), 1);

    const SStatsDisplay d = tab.Page().Stats().Display();
    EXPECT_EQ(d.sent, 100u);
    EXPECT_EQ(d.total, 100u);
    EXPECT_GE(d.bad, 4u);
    EXPECT_EQ(tab.Link().Packets(), 100u);
    CStatsDlg* panel = tab.Page().StatsPanel();
    EXPECT_EQ(panel->GoodLabel()->text().toUInt(), d.good);
    EXPECT_EQ(panel->BadLabel()->text().toUInt(), d.bad);
    // One decimal over the 100 sent; for example 91 good gives "91.0".
    EXPECT_EQ(panel->PercentLabel()->text(), QString::asprintf("%3.1f", d.good * 100.0 / 100));
    // With 100 packets sent, the good count is also the percentage.
    EXPECT_EQ(panel->PercentBar()->value(), static_cast<int>(d.good));
    // 5 m plus 15 m a packet: about -103 dBm at the end, never past the bar's floor.
    EXPECT_EQ(panel->RssiLabel()->text().toInt(), panel->RssiBar()->value());
    EXPECT_LE(panel->RssiBar()->value(), -90);
    // One chart point per packet, lost ones included.
    EXPECT_EQ(tab.Page().Chart()->PointCount(), 100);
    const QString output = QString::fromStdString(tab.Harness().Window().MainOutput()->GetText());
    EXPECT_TRUE(output.contains(QStringLiteral("Timeout waiting for data")));

    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("range-test-run"));

    const QString csvPath =
        QString::fromStdString((tab.Harness().Home().Path() / "walk.csv").string());
    ASSERT_TRUE(tab.Page().SaveResultsTo(csvPath));
    std::ifstream csv(csvPath.toStdString());
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "time_s,packet,result,rssi_dbm");
    std::uint32_t lines = 0, good = 0, bad = 0, withRssi = 0;
    while (std::getline(csv, line)) {
        ++lines;
        good += line.find(",good,") != std::string::npos;
        bad += line.find(",bad,") != std::string::npos;
        // A line ending in a comma has an empty rssi_dbm column.
        withRssi += line.back() != ',';
    }
    EXPECT_EQ(lines, 100u);
    EXPECT_EQ(good, d.good);
    EXPECT_EQ(bad, d.bad);
    // Every packet that came back has its signal strength; lost ones have none.
    EXPECT_EQ(withRssi, 100u - static_cast<std::uint32_t>(
                                   output.count(QStringLiteral("Timeout waiting for data"))));
    // Only packets that have a signal strength get an RSSI point on the chart.
    EXPECT_EQ(tab.Page().Chart()->RssiPointCount(), static_cast<int>(withRssi));
}

TEST(RangeTestTab, MenuCommandShowsRxAndTxAndATxRunSendsNumberedPackets) {
    CRangeTab tab("range-gui-tx", {});
    QAction* toggle = nullptr;
    // The toggle is looked up by object name in the first menu of the menu bar.
    for (QAction* action :
         tab.Harness().Window().MenuBar()->actions().constFirst()->menu()->actions())
        if (action->objectName() == "toggleRxTx")
            toggle = action;
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    EXPECT_FALSE(tab.Find<QRadioButton>("rxMode")->isHidden());
    EXPECT_FALSE(tab.Find<QRadioButton>("txMode")->isHidden());
    tab.Find<QRadioButton>("txMode")->click();
    QTest::mouseClick(tab.Find<QPushButton>("advanced"), Qt::LeftButton);
    ClickBox(tab.Find<QCheckBox>("stopAt"));
    Type(tab.Find<QLineEdit>("stopAtCount"), QStringLiteral("3"));
    QTest::mouseClick(tab.Find<QPushButton>("start"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return tab.Find<QPushButton>("start")->text() == "&Start"; },
                        "the end of the Tx run"));
    EXPECT_EQ(tab.Page().StatsPanel()->GoodLabel()->text(), "3");
    // Each Tx packet is an eight-digit decimal counter followed by CR, starting at 1.
    EXPECT_EQ(tab.Modem().Record().RadioData(), "00000001\r00000002\r00000003\r");
    // Toggling again hides the Rx and Tx choices and falls back to loop-back mode.
    toggle->trigger();
    EXPECT_TRUE(tab.Find<QRadioButton>("txMode")->isHidden());
    EXPECT_TRUE(tab.Find<QRadioButton>("loopBackMode")->isChecked());
}

TEST(RangeTestTab, StopGivesBackTheControlsAndUnlocksTheTabs) {
    SSimLinkConfig link;
    link.packetLength = 32;
    // Every packet from 2 on is lost. With a 600000 ms timeout the run would wait on packet 2 for
    // ten minutes, so only Stop can end it in time.
    for (std::uint32_t n = 2; n < 1000; ++n)
        link.lostPackets.insert(n);
    CRangeTab tab("range-gui-stop", link);
    QTest::mouseClick(tab.Find<QPushButton>("advanced"), Qt::LeftButton);
    Type(tab.Find<QLineEdit>("receiveTimeout"), QStringLiteral("600000"));
    QTest::mouseClick(tab.Find<QPushButton>("start"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return tab.Link().Packets() == 2; }, "the second packet"));
    EXPECT_FALSE(tab.TabsEnabled());
    // The same button now reads "&Stop"; clicking it ends the run while packet 2 is outstanding.
    QTest::mouseClick(tab.Find<QPushButton>("start"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return tab.Find<QPushButton>("start")->text() == "&Start"; },
                        "the controls after Stop"));
    EXPECT_TRUE(tab.TabsEnabled());
    // Only packet 1 came back before Stop.
    EXPECT_EQ(tab.Page().Stats().Display().good, 1u);
}

TEST(RangeTestTab, ClosingTheWindowDuringARunEndsTheWorker) {
    SSimLinkConfig link;
    // Every packet is lost and the timeout is long, so the run is still waiting when the window is
    // destroyed.
    link.lossRate = 1.0;
    auto tab = std::make_unique<CRangeTab>("range-gui-close", link);
    QTest::mouseClick(tab->Find<QPushButton>("advanced"), Qt::LeftButton);
    Type(tab->Find<QLineEdit>("receiveTimeout"), QStringLiteral("600000"));
    ClickBox(tab->Find<QCheckBox>("packetDelay"));
    QTest::mouseClick(tab->Find<QPushButton>("start"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return tab->Page().Test().Running(); }, "the run"));
    tab.reset();  // the window goes; its run must end, not hang
}

TEST(RangeTestTab, ApiModeSendsTheFrameOfThePanelAndCountsTransmitFailures) {
    SSimConfig config;
    config.apiMode = 1;
    SSimLinkConfig link;
    // Packets 2 and 4 get non-zero transmit statuses. Of the 6 sent, 2 count as bad and 4 as good,
    // and the ack and cca labels each show 1.
    link.txStatus = {{2, 1}, {4, 2}};
    link.distanceMetres = 100.0;
    CRangeTab tab("range-gui-api", link, config, true);
    CDialogSetupAPITxFrame* frame = tab.Page().ApiFramePanel();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(tab.Page().TransmitPanel()->isVisible());
    EXPECT_FALSE(tab.Page().PacketEdit()->isVisible());
    QTest::keyClicks(frame->AddressField(), QStringLiteral("2"));
    QTest::keyClicks(frame->DataField(), QStringLiteral("walk test"));
    QTest::mouseClick(tab.Find<QPushButton>("advanced"), Qt::LeftButton);
    ClickBox(tab.Find<QCheckBox>("stopAt"));
    Type(tab.Find<QLineEdit>("stopAtCount"), QStringLiteral("6"));

    QTest::mouseClick(tab.Find<QPushButton>("start"), Qt::LeftButton);
    EXPECT_TRUE(tab.Page().StatsPanel()->RssiBox()->isChecked());  // forced on in API mode
    ASSERT_TRUE(WaitFor([&] { return tab.Find<QPushButton>("start")->text() == "&Start"; },
                        "the end of the run"));
    CStatsDlg* panel = tab.Page().StatsPanel();
    EXPECT_EQ(panel->GoodLabel()->text(), "4");
    EXPECT_EQ(panel->BadLabel()->text(), "2");
    // 4 of 6 is 66.67 percent, shown as "66.7"; the bar takes the truncated 66.
    EXPECT_EQ(panel->PercentLabel()->text(), "66.7");
    EXPECT_EQ(panel->PercentBar()->value(), 66);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("ack"))->text(), "1");
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("cca"))->text(), "1");
    EXPECT_EQ(panel->RssiLabel()->text(), "-80");
    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("range-test-api"));
}

TEST(RangeTestTab, DataPanelCreatesAndLoadsThePacket) {
    CRangeTab tab("range-gui-data", {});
    CTransmitDlg* panel = tab.Page().TransmitPanel();
    Type(panel->CountField(), QStringLiteral("45"));
    QTest::mouseClick(tab.Find<QPushButton>("createData"), Qt::LeftButton);
    // The counted bytes are checked through the size label; the shown text is only checked for its
    // ending.
    EXPECT_TRUE(tab.Page().PacketEdit()->toPlainText().endsWith(QStringLiteral("Z01")));
    EXPECT_EQ(panel->SizeLabel()->text(), "45 bytes");
    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("range-test-transmit"));

    const auto folder = tab.Harness().Home().Path();
    std::ofstream(folder / "ok.txt", std::ios::binary) << std::string(120, 'k');
    std::ofstream(folder / "big.txt", std::ios::binary) << std::string(50001, 'b');
    panel->LoadFrom(QString::fromStdString((folder / "ok.txt").string()));
    // The 120 bytes are shown as lines of 59, 59 and 2 characters. The size label counts file
    // bytes, not the inserted line breaks.
    EXPECT_EQ(tab.Page().PacketEdit()->toPlainText(),
              QString(59, 'k') + "\n" + QString(59, 'k') + "\n" + "kk");
    EXPECT_EQ(panel->SizeLabel()->text(), "120 bytes");

    QString message, caption;
    // LoadFrom blocks in the error box's modal loop, so the box is read and closed from this
    // queued callback, which runs inside that loop.
    QTimer::singleShot(0, [&] {
        WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, "the message");
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        message = box->text();
        caption = box->windowTitle();
        box->buttons().constFirst()->click();
    });
    panel->LoadFrom(QString::fromStdString((folder / "big.txt").string()));
    EXPECT_EQ(message, kFileTooLargeText);
    EXPECT_EQ(caption, "Error");
    // The failed load leaves the earlier packet and its size in place.
    EXPECT_EQ(panel->SizeLabel()->text(), "120 bytes");
}

TEST(RangeTestTab, ApiFramePanelAddressWidthsAndData) {
    CDialogSetupAPITxFrame panel;
    EXPECT_TRUE(panel.Address16()->isChecked());
    EXPECT_EQ(panel.AddressField()->maxLength(), 4);
    // Characters that are not hex digits are dropped: "1g2z3" becomes "123". The 16-bit field
    // takes at most 4 characters.
    QTest::keyClicks(panel.AddressField(), QStringLiteral("1g2z3"));
    EXPECT_EQ(panel.AddressField()->text(), "123");
    // Switching to 64-bit clears the field and widens it to 16 characters.
    panel.Address64()->click();
    EXPECT_EQ(panel.AddressField()->text(), "");
    EXPECT_EQ(panel.AddressField()->maxLength(), 16);
    // Of the 18 characters typed, only the first 16 fit, so the trailing "FF" is not part of the
    // address.
    QTest::keyClicks(panel.AddressField(), QStringLiteral("0013A20040A1B2C3FF"));
    QTest::keyClicks(panel.DataField(), QStringLiteral("hello"));
    // The count label shows the number of data characters; "hello" gives 5, and Clear resets it to
    // 0.
    EXPECT_EQ(panel.CountLabel()->text(), "5");
    const SApiTxFrame frame = panel.BuildFrame();
    EXPECT_TRUE(frame.use64);
    EXPECT_EQ(frame.destination64, 0x0013A20040A1B2C3ULL);
    EXPECT_EQ(frame.data, "hello");
    QTest::mouseClick(panel.findChild<QPushButton*>(QStringLiteral("clearTxData")), Qt::LeftButton);
    EXPECT_EQ(panel.CountLabel()->text(), "0");
}

}  // namespace
