// The "Scan" window against the simulated Wi-Fi modem on a pty: the list after the opening
// scan, the key field by security, a join of an open network ending with its message and the
// window closed, and a screenshot of the list. The window stays responsive while it works.
#include "wifi/WifiScanDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "MainWindowHarness.h"
#include "app/QtHost.h"
#include "sim/DescriptorParams.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"

namespace fs = std::filesystem;

namespace {

// The descriptor path is built from this source file's location, three folders up. The source tree
// must therefore be present at the path it had at build time.
const fs::path kDescriptor = fs::path(__FILE__).parent_path().parent_path().parent_path() /
                             "share/update/tollan/tollan_wifi_2021.mxi";

// Builds a simulated Wi-Fi modem from the descriptor's parameters with three access points, and
// serves it on a pty. tabRadio points at the pty's slave side with guard times that match the
// modem's 100 ms.
class WifiScanDlgTest : public ::testing::Test {
  protected:
    WifiScanDlgTest() {
        SSimConfig config;
        EXPECT_TRUE(LoadDescriptorParams(kDescriptor, config));
        config.guardTimeMs = 100;
        config.pacing = false;
        SSimWifi wifi;
        wifi.accessPoints = {
            {1, 6, 0, 0x2D, "Bench"}, {1, 11, 2, 0x1A, "Shop"}, {1, 1, 3, 0x50, "Old store"}};
        config.wifi = wifi;
        modem = std::make_shared<CSimModem>(config);
        server = std::make_unique<CPtyServer>(modem);
        EXPECT_FALSE(server->Start());
        tabRadio.SetPortName(server->SlavePath());
        tabRadio.SetBaudRate(9600);
        tabRadio.SetGuardTimes(100, 100, '+');
    }

    CQtHost host;
    CHostScope scope{host};
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CPtyServer> server;
    CRadio tabRadio;
};

TEST_F(WifiScanDlgTest, ScanListsJoinConnectsAndCloses) {
    CWifiScanDlg window(tabRadio);
    QSignalSpy finished(&window, &CWifiScanDlg::finished);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The opening scan runs in the background: the window shows it is busy meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(window.Busy(), 5000);
    EXPECT_FALSE(window.ScanButton()->isEnabled());
    EXPECT_EQ(window.Status()->text(), QStringLiteral("Scanning..."));
    // finished fires once when the opening scan ends. The join fires it a second time.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);

    QTreeWidget* list = window.List();
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("RSSI (dBm)"));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Bench"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("-45"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Open"));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("WPA2"));
    EXPECT_EQ(list->topLevelItem(2)->text(2), QStringLiteral("WEP"));

    // The key field is enabled only for a secured network. The open "Bench" row disables both the
    // field and its frame.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(window.KeyEdit()->isEnabled());
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_FALSE(window.KeyEdit()->isEnabled());
    EXPECT_FALSE(window.KeyFrame()->isEnabled());
    SaveScreenshot(&window, QStringLiteral("wifi-scan"));

    // Each tick records the caption and text of the active message box that the join opens, then
    // accepts it. The timer must run before the click so that the box is answered.
    QString message, caption;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            caption = box->windowTitle();
            box->accept();
        }
    });
    answer.start(20);
    QTest::mouseClick(window.SelectButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Module connected to Bench in ")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" milliseconds")));
    EXPECT_EQ(caption, QStringLiteral("Info"));
    EXPECT_FALSE(window.isVisible());
    // After joining the open network, the modem's current value of EE is 0.
    EXPECT_EQ(*modem->Value(ParamLayer::Current, "EE"), SParamValue::Number(0));
}

TEST_F(WifiScanDlgTest, SelectWithoutARowSaysSo) {
    // With its replies silenced, the modem never reaches command mode. The opening scan fails at
    // once, and its error box is the first message recorded.
    modem->SilenceNextReplies(1000);  // no command mode: the scan fails at once
    CWifiScanDlg window(tabRadio);
    QSignalSpy finished(&window, &CWifiScanDlg::finished);
    std::vector<QString> messages;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages.push_back(box->windowTitle() + ": " + box->text());
            box->accept();
        }
    });
    answer.start(20);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // No row is selected after the failed scan, so Select gives the second error.
    QTest::mouseClick(window.SelectButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), std::size_t{2}, 5000);
    EXPECT_EQ(messages[0].toStdString(), std::string("Error: ") + kScanCommandModeText);
    EXPECT_EQ(messages[1].toStdString(), std::string("Error: ") + kSelectApText);
}

}  // namespace
