// The Modem Configuration tab inside the main window: the page over the window's logic and
// shared modem exchange, a loaded descriptor on screen, the modem names for Test / Query, the
// tab's menu commands with verify mode, and a Read of the simulated demo modem.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ConfigPageFixture.h"
#include "MainWindowHarness.h"
#include "ProfileDialogAnswer.h"
#include "TestQueryWatch.h"
#include "app/MessageDlg.h"
#include "config/AdvancedConfigure.h"
#include "config/AdvancedConfigureDlg.h"
#include "sim/DescriptorParams.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"
#include "support/FtpServer.h"
#include "update/DownloadMXIFile.h"
#include "update/DownloadMXIFileDlg.h"
#include "update/TabWebUpdate.h"
#include "update/UpdateFiles.h"
#include "widgets/TreeCtrlEx.h"

namespace {

TEST(ConfigurationTab, ThePageDrawsTheWindowsConfigurationLogic) {
    CMainWindowHarness harness;
    CTesmarDlg& window = harness.Window();
    ASSERT_NE(window.ConfigurationPage(), nullptr);
    // The page is the tab widget at kTabModemConfiguration and works on the harness's
    // configuration logic, whose radio is the same object as the main logic's.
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
    // The modem and function set are picked through their pop-ups, as a user would pick them. The
    // loaded descriptor's header then gives firmware 10A5.
    ChooseFromPopup(page.findChild<QComboBox*>(QStringLiteral("modemList")),
                    QStringLiteral("VARRO 2.4"));
    ChooseFromPopup(page.findChild<QComboBox*>(QStringLiteral("functionSetList")),
                    QStringLiteral("VARRO 2.4 POINT-MULTIPOINT"));
    CParameterModel& model = harness.Configuration().Model();
    ASSERT_EQ(model.Header().firmwareVersion, "10A5");
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("showDefaults")), Qt::LeftButton);

    // The value edit on Retries, with an entry made.
    TreeItemId retries = kNoTreeItem;
    // The loop does not stop at the first match, so if RT appears more than once the last item is
    // used.
    for (const ModemParameter& p : model.Parameters())
        if (p.command == "RT")
            retries = p.treeItem;
    CTreeCtrlEx* tree = page.Tree();
    tree->scrollToItem(tree->Item(retries));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->ItemTextRect(retries).center());
    ASSERT_TRUE(page.ValueEdit()->isVisible());
    // Typing the value renames the item: the value goes in parentheses before "RT - Retries".
    QTest::keyClicks(page.ValueEdit(), "5");
    EXPECT_EQ(tree->Item(retries)->text(0).toStdString(), "(5) RT - Retries");
    // Processes pending paint events, so that the screenshot shows the edit just made.
    QApplication::processEvents();
    SaveScreenshot(&harness.Window(), QStringLiteral("modem-configuration-loaded"));
}

// Test / Query names the modem from the tab's descriptors.
TEST(ConfigurationTab, TestQueryNamesTheModemFromTheDescriptors) {
    SSimConfig simConfig;
    // The simulated modem uses a 100 ms guard time without pacing. It is registered under the name
    // that the port entry's "(sim:cfg-varro)" refers to.
    simConfig.guardTimeMs = 100;
    simConfig.pacing = false;
    RegisterSimModem("cfg-varro", std::make_shared<CSimModem>(simConfig));
    CMainWindowHarness harness({"Simulated Varro modem (sim:cfg-varro)"});
    harness.PcSettings().SelectPort(0);
    // The PC settings use the same 100 ms guard time and a 100 ms response timeout as the
    // simulated modem.
    harness.PcSettings().SetGuardTimeBefore("100");
    harness.PcSettings().SetResponseTimeout(100);

    std::string result;
    {
        // The watch is scoped so that it is gone before the modem is unregistered, and the verdict
        // is checked only after that.
        CTestQueryWatch watch;
        harness.Window().RunTestQuery();
        result = watch.Verdict();
    }
    UnregisterSimModem("cfg-varro");
    EXPECT_NE(result.find("Modem firmware version = 10A5\r\nModem type = VARRO 2.4 PRO\r\n"),
              std::string::npos)
        << result;
}

// Closes message boxes and message windows that a test does not expect, so that it fails
// instead of waiting for a user; their texts are kept.
class CUnexpectedWindows {
  public:
    // Every 20 ms, a modal message box that has buttons has its text kept and its first button
    // clicked. Each visible message window not yet marked gets its text kept and closePressed set,
    // so each window is recorded once.
    CUnexpectedWindows() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                box && !box->buttons().isEmpty()) {
                texts_.push_back(box->text().toStdString());
                box->buttons().constFirst()->click();
            }
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<CMessageDlg*>(top);
                if (window && window->isVisible() && !window->closePressed) {
                    texts_.push_back(window->Text());
                    window->closePressed = true;
                }
            }
        });
        poll_.start(20);
    }
    const std::vector<std::string>& Texts() const { return texts_; }

  private:
    QTimer poll_;
    std::vector<std::string> texts_;
};

QMenu* ConfigurationMenu(CMainWindowHarness& harness) {
    const QList<QAction*> menus = harness.Window().MenuBar()->actions();
    // The Configuration menu is the first menu on the bar. An empty bar gives null.
    return menus.isEmpty() ? nullptr : menus.constFirst()->menu();
}

QAction* Command(CMainWindowHarness& harness, const char* text) {
    QMenu* menu = ConfigurationMenu(harness);
    if (menu)
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromLatin1(text))
                return action;
    ADD_FAILURE() << "no menu command " << text;
    return nullptr;
}

template <typename T>
T* Control(CMainWindowHarness& harness, const char* name) {
    T* control = harness.ConfigurationPage().findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

std::string HelpPaneText(CMainWindowHarness& harness) {
    return Control<QPlainTextEdit>(harness, "helpPane")->toPlainText().toStdString();
}

TEST(ConfigurationTab, TheMenuHoldsTheTabsCommands) {
    CMainWindowHarness harness;
    harness.ShowConfigurationTab();
    QMenu* menu = ConfigurationMenu(harness);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "&Configuration");
    std::vector<std::string> entries;
    for (const QAction* action : menu->actions())
        entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"Save Profile", "Load Profile", "-",
                                                 "Always Update Firmware", "Verify...", "-",
                                                 "Download new versions", "Remote Configuration...",
                                                 "-", "&Web Page", "-", "&About ..."}));
    EXPECT_TRUE(Command(harness, "Always Update Firmware")->isCheckable());
    EXPECT_TRUE(Command(harness, "Verify...")->isCheckable());
    EXPECT_FALSE(Command(harness, "Verify...")->isChecked());
    EXPECT_TRUE(Command(harness, "Download new versions")->isEnabled());
}

TEST(ConfigurationTab, AlwaysUpdateFirmwareCommandAndCheckBoxChangeTogether) {
    CMainWindowHarness harness;
    harness.ShowConfigurationTab();
    ChooseFromPopup(Control<QComboBox>(harness, "modemList"), QStringLiteral("VARRO 2.4"));
    auto* box = Control<QCheckBox>(harness, "alwaysUpdateFirmware");
    QAction* command = Command(harness, "Always Update Firmware");
    ASSERT_TRUE(command->isEnabled());
    // The check box and the menu command share one setting: changing either one moves the other
    // and the logic's selection.
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(command->isChecked());
    EXPECT_TRUE(harness.Configuration().Selection().AlwaysUpdateFirmware());
    command->trigger();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(command->isChecked());
    EXPECT_FALSE(harness.Configuration().Selection().AlwaysUpdateFirmware());
    command->trigger();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(harness.Configuration().Selection().AlwaysUpdateFirmware());
    // A modem whose firmware cannot be replaced turns both off.
    ChooseFromPopup(Control<QComboBox>(harness, "modemList"), QStringLiteral("MERROW 868"));
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(command->isEnabled());
    EXPECT_FALSE(command->isChecked());
}

// Read the modem, save its values as a profile, verify the modem against the profile in
// verify mode, and leave verify mode again.
TEST(ConfigurationTab, VerifyModeFromTheMenu) {
    CSimulatedVarro varro("cfg-verify");
    CMainWindowHarness harness({varro.PortEntry()});
    UseSimulatedPort(harness);
    harness.ShowConfigurationTab();
    CUnexpectedWindows unexpected;
    auto* read = Control<QPushButton>(harness, "read");
    QTest::mouseClick(read, Qt::LeftButton);
    // The Read has ended when the help pane ends with kReadOk; the test waits up to 30 s for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return HelpPaneText(harness).ends_with(kReadOk); }, 30000))
        << HelpPaneText(harness);

    const QString profile = QString::fromStdString((harness.Home() / "modem.pro").string());
    // The profile file dialog is answered with the same path for saving and then for Verify...,
    // which opens a "Load Profile" dialog and enters verify mode.
    ASSERT_TRUE(
        AnswerProfileDialog([&] { Command(harness, "Save Profile")->trigger(); }, profile).shown);
    const SFileDialogSeen load =
        AnswerProfileDialog([&] { Command(harness, "Verify...")->trigger(); }, profile);
    ASSERT_TRUE(load.shown);
    EXPECT_EQ(load.title.toStdString(), "Load Profile");
    CAdvancedConfigure& config = harness.Configuration();
    ASSERT_TRUE(config.VerifyMode());

    // Read is captioned "Verify"; it, Write and "Always Update Firmware" are all that is on.
    struct SControl {
        const char* name;
        bool enabled;
    };
    // In verify mode only the first three controls are enabled; after leaving it, every control in
    // the list must be enabled again.
    const SControl verifying[] = {
        {"read", true},
        {"write", true},
        {"alwaysUpdateFirmware", true},
        {"programRadio", false},
        {"restore", false},
        {"clearScreen", false},
        {"showDefaults", false},
        {"save", false},
        {"load", false},
        {"oem", false},
        {"showHexadecimal", false},
        {"downloadNewVersions", false},
    };
    for (const SControl& c : verifying)
        EXPECT_EQ(Control<QWidget>(harness, c.name)->isEnabled(), c.enabled) << c.name;
    EXPECT_EQ(read->text().toStdString(), "Verify");
    QAction* verify = Command(harness, "Verify");
    ASSERT_NE(verify, nullptr);
    EXPECT_TRUE(verify->isChecked());
    EXPECT_TRUE(verify->isEnabled());
    EXPECT_FALSE(Command(harness, "Save Profile")->isEnabled());
    EXPECT_FALSE(Command(harness, "Load Profile")->isEnabled());
    EXPECT_TRUE(Command(harness, "Always Update Firmware")->isEnabled());

    // A selected parameter shows its help but no editor.
    CAdvancedConfigureDlg& page = harness.ConfigurationPage();
    TreeItemId id = kNoTreeItem;
    for (const ModemParameter& p : config.Model().Parameters())
        if (p.command == "ID")
            id = p.treeItem;
    ASSERT_NE(id, kNoTreeItem);
    // Clicking the ID parameter selects it and shows its help, but in verify mode no value edit,
    // value list or Set button appears.
    QTest::mouseClick(page.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      page.Tree()->ItemTextRect(id).center());
    EXPECT_EQ(page.Tree()->SelectedItemId(), id);
    EXPECT_EQ(HelpPaneText(harness).substr(0, 30), "Personal area network identifi");
    EXPECT_FALSE(page.ValueEdit()->isVisible());
    EXPECT_FALSE(page.ValueList()->isVisible());
    EXPECT_FALSE(page.SetButton()->isVisible());

    // The Read button verifies.
    QTest::mouseClick(read, Qt::LeftButton);
    // The Read button is disabled while it runs, so it is enabled again once the verify has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return read->isEnabled(); }, 30000));
    EXPECT_EQ(HelpPaneText(harness), kVerifyPassed);
    EXPECT_TRUE(config.VerifyMode());

    // Triggering the checked command leaves verify mode and restores both captions.
    verify->trigger();
    EXPECT_FALSE(config.VerifyMode());
    EXPECT_EQ(read->text().toStdString(), "Read");
    EXPECT_EQ(verify->text().toStdString(), "Verify...");
    EXPECT_FALSE(verify->isChecked());
    for (const SControl& c : verifying)
        EXPECT_TRUE(Control<QWidget>(harness, c.name)->isEnabled()) << c.name;
    EXPECT_TRUE(Command(harness, "Save Profile")->isEnabled());
    EXPECT_TRUE(unexpected.Texts().empty()) << unexpected.Texts().front();
}

TEST(ConfigurationTab, VerifyWithoutAProfileStaysOff) {
    CMainWindowHarness harness;
    harness.ShowConfigurationTab();
    QAction* verify = Command(harness, "Verify...");
    const SFileDialogSeen load =
        AnswerProfileDialog([&] { verify->trigger(); }, QString(), FileDialogAnswer::Cancel);
    EXPECT_TRUE(load.shown);
    EXPECT_FALSE(harness.Configuration().VerifyMode());
    EXPECT_FALSE(verify->isChecked());
    EXPECT_EQ(verify->text().toStdString(), "Verify...");
    EXPECT_EQ(Control<QPushButton>(harness, "read")->text().toStdString(), "Read");
}

TEST(ConfigurationTab, ScreenshotAfterAReadOfTheDemoModem) {
    CSimulatedVarro varro("cfg-read");
    CMainWindowHarness harness({varro.PortEntry()});
    UseSimulatedPort(harness);
    harness.Window().resize(960, 720);
    harness.ShowConfigurationTab();
    CUnexpectedWindows unexpected;
    QTest::mouseClick(Control<QPushButton>(harness, "read"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return HelpPaneText(harness).ends_with(kReadOk); }, 30000))
        << HelpPaneText(harness);
    EXPECT_TRUE(unexpected.Texts().empty()) << unexpected.Texts().front();

    // The modem chose its descriptor; its values fill the tree.
    EXPECT_EQ(Control<QComboBox>(harness, "modemList")->currentText().toStdString(), "VARRO 2.4");
    EXPECT_EQ(Control<QComboBox>(harness, "versionList")->currentText().toStdString(), "10A5");
    EXPECT_EQ(Control<QLabel>(harness, "modemLabel")->text().toStdString(),
              "Modem:  VARRO 2.4 PRO");
    EXPECT_TRUE(Control<QPushButton>(harness, "write")->isEnabled());
    CAdvancedConfigureDlg& page = harness.ConfigurationPage();
    for (const ModemParameter& p : harness.Configuration().Model().Parameters())
        if (p.command == "ID") {
            // The ID item carries the read value in parentheses and is drawn in RGB (0, 150, 0).
            EXPECT_EQ(page.Tree()->Item(p.treeItem)->text(0).toStdString(), "(3332) ID - PAN ID");
            EXPECT_EQ(page.Tree()->Item(p.treeItem)->foreground(0).color(), QColor(0, 150, 0));
        }
    QApplication::processEvents();
    SaveScreenshot(&harness.Window(), QStringLiteral("modem-configuration-read"));
}

// A Read of a modem whose descriptor is missing: "Yes" to the question opens the update
// dialog, "Web" fetches the descriptor from the loopback FTP server and the Read completes.
TEST(ConfigurationTab, ReadFetchesAMissingDescriptorFromTheWeb) {
    namespace fs = std::filesystem;
    CTempFolder server;
    // The server holds a zip of the descriptor under root/support/firmware/update/varro, built
    // from a work copy. The harness's own copy is deleted below, so the Read finds it missing.
    const fs::path groups = server / "root" / "support" / "firmware" / "update" / "varro";
    fs::create_directories(server / "work" / "varro");
    fs::copy_file(DemoUpdateFolder() / "varro" / "varro24_10a5.mxi",
                  server / "work" / "varro" / "varro24_10a5.mxi");
    fs::create_directories(groups);
    MakeZip(server / "work", groups / "varro24_10a5.zip", {"varro"});
    CFtpServer ftp(server / "root");

    CSimulatedVarro varro("cfg-web");
    CMainWindowHarness harness({varro.PortEntry()});
    // The main window's web update, over the test's server.
    ConnectWebUpdate(harness.Configuration(), harness.Home().Path(), ftp.Host(), &harness.Window());
    fs::remove(harness.Home() / "update" / "varro" / "varro24_10a5.mxi");
    UseSimulatedPort(harness);
    harness.ShowConfigurationTab();

    std::vector<std::string> steps;
    QElapsedTimer since;
    since.start();
    QTimer user;
    // Plays the user on a 20 ms timer. Message boxes get Yes if they have it, and otherwise their
    // first button. The download dialog is answered only when it is idle and its Web button is
    // enabled: Web first, then Done once the status reads kDownloadComplete. After a minute it
    // rejects any open dialog and stops answering.
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A window that never closes would hold the Read for ever: the test fails instead.
        if (since.elapsed() > 60000) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                ADD_FAILURE() << "still open after a minute: "
                              << dialog->windowTitle().toStdString();
                dialog->reject();
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            steps.push_back("box " + box->windowTitle().toStdString());
            if (box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
            else
                box->buttons().constFirst()->click();
        } else if (auto* dialog = qobject_cast<CDownloadMXIFileDlg*>(modal)) {
            if (dialog->Downloading() || !dialog->WebButton()->isEnabled())
                return;
            const bool done = dialog->StatusText()->text().toStdString() == kDownloadComplete;
            if (done)
                SaveScreenshot(dialog, QStringLiteral("download_dialog_after_read"));
            steps.push_back(done ? "done" : "web");
            QPushButton* button = done ? dialog->DoneButton() : dialog->WebButton();
            // The click is deferred to the event loop. Done inside this slot, a click that starts
            // a nested event loop would keep this timer from firing again until that loop ended.
            QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        }
        // A prompt would wait on the user for ever: it is noted and closed.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* prompt = qobject_cast<CMessageDlg*>(top);
                prompt && prompt->isVisible() && !prompt->closePressed) {
                steps.push_back("prompt " + prompt->Text().substr(0, 15));
                prompt->closePressed = true;
            }
    });
    user.start(20);
    QTest::mouseClick(Control<QPushButton>(harness, "read"), Qt::LeftButton);
    const bool read =
        QTest::qWaitFor([&] { return HelpPaneText(harness).ends_with(kReadOk); }, 60000);
    // The timer stops before the checks, so no window is answered after the Read.
    user.stop();
    ASSERT_TRUE(read) << HelpPaneText(harness);
    // The expected path: the question about the missing descriptor, a Web fetch, the update
    // summary, then Done.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"box Question", "web", "box Update Summary", "done"}));
    EXPECT_EQ(harness.Configuration().Model().Header().firmwareVersion, "10A5");
    // After the Web fetch the descriptor file is back in the harness's update folder.
    EXPECT_TRUE(fs::exists(harness.Home() / "update" / "varro" / "varro24_10a5.mxi"));
}

}  // namespace
