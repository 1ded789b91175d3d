// The work folders of the command line reach the Modem Configuration tab of the window, as
// they do in the configuration run.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QTest>

#include "MainWindowHarness.h"
#include "app/CommandLine.h"
#include "app/StartupFolders.h"
#include "config/AdvancedConfigureDlg.h"

namespace fs = std::filesystem;

TEST(StartupFolders, WorkFolderDescriptorsFillTheModemList) {
    CQtHost host;
    CHostScope scope(host);
    TheApp().ResetFlags();
    CTempFolder home;
    CTempFolder work;
    // The home folder has the whole demo set; the work folder only the Merrow descriptor.
    CopyDemoDescriptors(home.Path());
    fs::copy_file(DemoUpdateFolder() / "merrow" / "merrow868_1003.mxi",
                  work / "merrow868_1003.mxi");

    StartupOptions options;
    CTesmarApp app;
    ASSERT_TRUE(ParseCommandLine({"/WC" + work.Path().string()}, options, app).error.empty());
    CComPortSetup pc([] { return std::vector<std::string>{}; }, home / "Setup.ini");
    CTesmarLogic logic(pc, TheApp());
    CTesmarDlg window(logic, StartupDescriptorFolders(home.Path(), options));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* modems = window.ConfigurationPage()->findChild<QComboBox*>(QStringLiteral("modemList"));
    ASSERT_NE(modems, nullptr);
    std::vector<std::string> listed;
    for (int i = 0; i < modems->count(); ++i)
        listed.push_back(modems->itemText(i).toStdString());
    // The work folder's modem, and none of the update folder's.
    EXPECT_EQ(listed, (std::vector<std::string>{"MERROW 868", "UNKNOWN"}));
    TheApp().ResetFlags();
}
