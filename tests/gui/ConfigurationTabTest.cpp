// The Modem Configuration tab inside the main window: the page over the window's logic and
// shared modem exchange, a loaded descriptor on screen, and the modem names for Test / Query.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ConfigPageFixture.h"
#include "MainWindowHarness.h"
#include "app/MessageDlg.h"
#include "config/AdvancedConfigure.h"
#include "config/AdvancedConfigureDlg.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"
#include "widgets/TreeCtrlEx.h"

namespace {

TEST(ConfigurationTab, ThePageDrawsTheWindowsConfigurationLogic) {
    CMainWindowHarness harness;
    CTesmarDlg& window = harness.Window();
    ASSERT_NE(window.ConfigurationPage(), nullptr);
    EXPECT_EQ(window.Tabs()->widget(kTabModemConfiguration), window.ConfigurationPage());
    EXPECT_EQ(window.ConfigurationPage()->objectName().toStdString(), "modemConfigurationPage");
    EXPECT_EQ(&window.ConfigurationPage()->Logic(), &harness.Configuration());
    // The tab works on the window's shared modem exchange.
    EXPECT_EQ(&harness.Configuration().Radio(), &harness.Logic().Radio());
    EXPECT_EQ(harness.Configuration().Help().Text(), kTabStartText);
}

TEST(ConfigurationTab, ScreenshotWithALoadedDescriptor) {
    CMainWindowHarness harness;
    harness.Window().resize(960, 720);
    harness.ShowConfigurationTab();
    CAdvancedConfigureDlg& page = harness.ConfigurationPage();
    ChooseFromPopup(page.findChild<QComboBox*>(QStringLiteral("modemList")),
                    QStringLiteral("VARRO 2.4"));
    ChooseFromPopup(page.findChild<QComboBox*>(QStringLiteral("functionSetList")),
                    QStringLiteral("VARRO 2.4 POINT-MULTIPOINT"));
    CParameterModel& model = harness.Configuration().Model();
    ASSERT_EQ(model.Header().firmwareVersion, "10A5");
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("showDefaults")), Qt::LeftButton);

    // The value edit on Retries, with an entry made.
    TreeItemId retries = kNoTreeItem;
    for (const ModemParameter& p : model.Parameters())
        if (p.command == "RT")
            retries = p.treeItem;
    CTreeCtrlEx* tree = page.Tree();
    tree->scrollToItem(tree->Item(retries));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->ItemTextRect(retries).center());
    ASSERT_TRUE(page.ValueEdit()->isVisible());
    QTest::keyClicks(page.ValueEdit(), "5");
    EXPECT_EQ(tree->Item(retries)->text(0).toStdString(), "(5) RT - Retries");
    QApplication::processEvents();
    SaveScreenshot(&harness.Window(), QStringLiteral("modem-configuration-loaded"));
}

// Test / Query names the modem from the tab's descriptors.
TEST(ConfigurationTab, TestQueryNamesTheModemFromTheDescriptors) {
    SSimConfig simConfig;
    simConfig.guardTimeMs = 100;
    simConfig.pacing = false;
    RegisterSimModem("cfg-varro", std::make_shared<CSimModem>(simConfig));
    CMainWindowHarness harness({"Simulated Varro modem (sim:cfg-varro)"});
    harness.PcSettings().SelectPort(0);
    harness.PcSettings().SetGuardTimeBefore("100");
    harness.PcSettings().SetResponseTimeout(100);

    std::string result;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CMessageDlg*>(top);
            if (!box || !box->isVisible() ||
                box->Text().find("Communication with modem..OK") == std::string::npos)
                continue;
            result = box->Text();
            box->closePressed = true;
        }
    });
    poll.start(20);
    harness.Window().RunTestQuery();
    poll.stop();
    UnregisterSimModem("cfg-varro");
    EXPECT_NE(result.find("Modem firmware version = 10A5\r\nModem type = VARRO 2.4 PRO\r\n"),
              std::string::npos)
        << result;
}

}  // namespace
