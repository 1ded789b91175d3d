// The main window as the interactive run shows it: modal, with the Qt host and its event
// loop, clicked and typed at through the window system. Message windows and message boxes
// answer, Escape never closes the window, the tabs lock while a modem operation runs, user
// ports come back after a restart. Screenshots at the starting width go to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "ConfigPageFixture.h"
#include "MainWindowHarness.h"
#include "UserInput.h"
#include "app/MessageDlg.h"
#include "app/TesmarApp.h"
#include "config/AdvancedConfigure.h"
#include "config/AdvancedConfigureDlg.h"
#include "pcsettings/ModemTest.h"
#include "sim/SimModem.h"
#include "widgets/TreeCtrlEx.h"

namespace {

// The message windows on screen.
std::vector<CMessageDlg*> MessageWindows() {
    // Every top-level widget is searched, so a message window is found whatever its parent; only
    // visible ones count, so a window hidden by Cancel or Escape is not returned.
    std::vector<CMessageDlg*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CMessageDlg*>(top); window && window->isVisible())
            shown.push_back(window);
    return shown;
}

// Looks up a push button by object name anywhere under parent; if none exists it records a
// non-fatal failure naming the button and returns null.
QPushButton* Button(QWidget* parent, const char* name) {
    auto* button = parent->findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(button, nullptr) << name;
    return button;
}

// Does the same lookup as Button for any widget type T, such as QLabel, QComboBox or
// QPlainTextEdit.
template <typename T>
T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Clicks the centre of the tab's rectangle on the tab bar as a user would, instead of setting the
// index, so a disabled tab shows up as a failed index check.
void ClickTab(QTabWidget* tabs, int index) {
    ClickAsUser(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
    EXPECT_EQ(tabs->currentIndex(), index);
}

// Returns the text of the configuration page's help pane, where the Read and Write results are
// written, so tests can compare it with expected lines.
std::string HelpPane(CMainWindowHarness& harness) {
    return Child<QPlainTextEdit>(&harness.ConfigurationPage(), "helpPane")
        ->toPlainText()
        .toStdString();
}

// Scans the model's parameters for the first whose command matches, such as "RT" or "KY"; if none
// matches it records a failure and returns kNoTreeItem.
TreeItemId ItemOf(CMainWindowHarness& harness, const std::string& command) {
    for (const ModemParameter& p : harness.Configuration().Model().Parameters())
        if (p.command == command)
            return p.treeItem;
    ADD_FAILURE() << "no parameter " << command;
    return kNoTreeItem;
}

// The item is scrolled into view and pending events are run first, so its text rectangle is taken
// at its visible place before the click lands on its centre.
void ClickItem(CMainWindowHarness& harness, TreeItemId id) {
    CTreeCtrlEx* tree = harness.ConfigurationPage().Tree();
    tree->scrollToItem(tree->Item(id));
    QApplication::processEvents();
    ClickAsUser(tree->viewport(), tree->ItemTextRect(id).center());
}

// Returns the item's column-0 text, which shows whether a value is pending: "(5) RT - Retries"
// while 5 is entered, "RT - Retries" with none.
std::string Label(CMainWindowHarness& harness, TreeItemId id) {
    return harness.ConfigurationPage().Tree()->Item(id)->text(0).toStdString();
}

// Whether only the current tab can be chosen, and the status line's menus are off.
bool OtherTabsLocked(CMainWindowHarness& harness) {
    QTabWidget* tabs = harness.Window().Tabs();
    // Starts true only if the tab bar is disabled and the logic offers no menus; the loop then
    // also requires each tab other than the current one to be disabled, and the current tab is not
    // checked.
    bool locked = !tabs->tabBar()->isEnabled() && !harness.Logic().MenusOffered();
    for (int i = 0; i < tabs->count(); ++i)
        if (i != tabs->currentIndex())
            locked = locked && !tabs->isTabEnabled(i);
    return locked;
}

bool AllTabsOpen(CMainWindowHarness& harness) {
    QTabWidget* tabs = harness.Window().Tabs();
    // True only if the tab bar and every tab are enabled; with no tabs at all, only the tab bar's
    // state decides.
    bool open = tabs->tabBar()->isEnabled();
    for (int i = 0; i < tabs->count(); ++i)
        open = open && tabs->isTabEnabled(i);
    return open;
}

class MainWindowRun : public ::testing::Test {
  protected:
    // Application flags are reset after each test so that a flag set during one test does not
    // carry into the next.
    void TearDown() override { TheApp().ResetFlags(); }
};

TEST_F(MainWindowRun, TestQueryWindowAnswersItsButtonsAndKeys) {
    // The simulated modem named "run-query" supplies the only port entry the harness offers.
    CSimulatedVarro varro("run-query");
    CMainWindowHarness harness({varro.PortEntry()}, false);
    UseSimulatedPort(harness);
    CTesmarDlg& window = harness.Window();
    QPushButton* testQuery = Button(&window, "testQuery");

    RunModal(window, [&] {
        // Each result is answered once: Retry, then Escape in the first run; OK in the second.
        int results = 0;
        // Holds the largest number of message windows seen at one time; the test expects 1, so
        // pressing Test while a result is shown must not add a second window.
        std::size_t mostWindows = 0;
        bool secondPressIgnored = false;
        // The predicate returns false for any state it does not act on and true only after the
        // third result has been closed with OK.
        CWatcher answer([&] {
            const std::vector<CMessageDlg*> shown = MessageWindows();
            mostWindows = std::max(mostWindows, shown.size());
            // A result not answered yet (Retry stays pressed until the test starts again).
            if (shown.empty() || shown.front()->RetryPressed() ||
                shown.front()->Text().find("Communication with modem..OK") == std::string::npos)
                return false;
            CMessageDlg* result = shown.front();
            EXPECT_EQ(result->windowTitle().toStdString(), kTestWindowTitle);
            // Each new result takes the next number: 1 presses Test again and then Retry, 2
            // presses Escape to end the first run, and 3, in the second run, closes the window
            // with its button labelled OK.
            switch (++results) {
                case 1:
                    // A second press while the window is open opens no second window.
                    secondPressIgnored = !testQuery->isEnabled();
                    // The click is sent even though the button is expected to be disabled, so a
                    // second window would show up in mostWindows if the press were taken.
                    ClickAsUser(testQuery);
                    ClickAsUser(Button(result, "retry"));
                    return false;
                case 2:
                    KeyAsUser(result, Qt::Key_Escape);
                    return false;
                default:
                    EXPECT_EQ(Button(result, "cancel")->text().toStdString(), "OK");
                    ClickAsUser(Button(result, "cancel"));
                    return true;
            }
        });
        // The checks right after this click need results to be 2, so both results of the first run
        // must have been answered before the click returns.
        ClickAsUser(testQuery);
        EXPECT_EQ(results, 2);
        EXPECT_TRUE(MessageWindows().empty());
        EXPECT_TRUE(testQuery->isEnabled());
        // The second run ends at case 3, where the predicate returns true, so the watcher is done
        // and no message window is left.
        ClickAsUser(testQuery);
        EXPECT_TRUE(answer.Done());
        EXPECT_EQ(results, 3);
        EXPECT_TRUE(MessageWindows().empty());
        EXPECT_EQ(mostWindows, 1u);
        EXPECT_TRUE(secondPressIgnored);
    });
}

// PC settings at 19200 8-E-1 against a modem at 9600: Read asks for the reset, and Cancel
// ends it.
TEST_F(MainWindowRun, CancelInActionRequiredEndsTheReadAndUnlocksTheTabs) {
    CSimulatedVarro varro("run-cancel");
    CMainWindowHarness harness({varro.PortEntry()}, false);
    UseSimulatedPort(harness);
    harness.PcSettings().SelectBaud(19200);
    harness.PcSettings().SetParity("EVEN");
    CTesmarDlg& window = harness.Window();

    RunModal(window, [&] {
        // The Read button is on the Modem Configuration tab, so that tab is made current first;
        // OtherTabsLocked then tests the tabs around it.
        ClickTab(window.Tabs(), kTabModemConfiguration);
        bool lockedWhileAsking = false;
        std::string title;
        CWatcher cancel([&] {
            const std::vector<CMessageDlg*> shown = MessageWindows();
            // rfind at position 0 is a prefix test: only a window whose text starts with "Action
            // Required" is answered, and other message windows shown during the read are left
            // alone.
            if (shown.empty() || shown.front()->Text().rfind("Action Required", 0) != 0)
                return false;
            title = shown.front()->windowTitle().toStdString();
            // The lock state is sampled while the question is on screen, because once Read has
            // returned the tabs must already be open again.
            lockedWhileAsking = OtherTabsLocked(harness);
            ClickAsUser(Button(shown.front(), "cancel"));
            return true;
        });
        QPushButton* read = Button(&harness.ConfigurationPage(), "read");
        ClickAsUser(read);
        EXPECT_TRUE(cancel.Done());
        // The title is "Info" followed by two spaces and the port name in brackets, the same form
        // the MessageDlg test builds with SetTitle.
        EXPECT_EQ(title, "Info  [sim:run-cancel]");
        EXPECT_TRUE(lockedWhileAsking);
        EXPECT_TRUE(MessageWindows().empty());
        // After Cancel the help pane holds exactly the failure lines and nothing from a completed
        // read.
        EXPECT_EQ(HelpPane(harness),
                  "Failed to enter command mode\nCheck connections and try again.\n"
                  "Read parameters..Failed.");
        EXPECT_TRUE(read->isEnabled());
        EXPECT_TRUE(AllTabsOpen(harness));
        EXPECT_TRUE(harness.Logic().MenusOffered());
        // Clicking back to PC Settings shows the tab bar accepts clicks again after the cancelled
        // read.
        ClickTab(window.Tabs(), kTabPcSettings);
    });
}

TEST_F(MainWindowRun, ReadLocksTheTabsWriteNamesARefusedValueAndTheWindowKeepsItsSize) {
    CSimulatedVarro varro("run-read");
    CMainWindowHarness harness({varro.PortEntry()}, false);
    UseSimulatedPort(harness);
    CTesmarDlg& window = harness.Window();
    CAdvancedConfigureDlg& page = harness.ConfigurationPage();

    RunModal(window, [&] {
        ClickTab(window.Tabs(), kTabModemConfiguration);
        // The size at the start is kept so the test can check that neither the long read nor the
        // write resizes the window.
        const QSize start = window.size();
        auto* status = Child<QLabel>(&page, "statusText");
        auto* progress = Child<QProgressBar>(&page, "progress");
        bool locked = false;
        bool statusWhole = false;
        bool progressInside = false;
        // The watcher acts only once the status reads "Reading AT Commands" and the progress bar
        // is at 3 or more, so the samples are taken mid-read and not at its start.
        CWatcher during([&] {
            if (!status->isVisible() || status->text() != QStringLiteral("Reading AT Commands") ||
                progress->value() < 3)
                return false;
            locked = OtherTabsLocked(harness);
            // The status counts as whole when the text's pixel width fits inside the label's
            // content rectangle, meaning none of it is clipped.
            statusWhole = status->fontMetrics().horizontalAdvance(status->text()) <=
                          status->contentsRect().width();
            // The bar's top-left corner is mapped into window coordinates, and the resulting
            // rectangle must lie entirely inside the window.
            const QRect bar(progress->mapTo(&window, QPoint(0, 0)), progress->size());
            progressInside = window.rect().contains(bar);
            SaveScreenshot(&window, QStringLiteral("main-window-during-read"));
            return true;
        });
        ClickAsUser(Button(&page, "read"));
        // This is an assertion because without the mid-read sample the three flags below prove
        // nothing; the help pane is printed to show how the read ended.
        ASSERT_TRUE(during.Done()) << HelpPane(harness);
        EXPECT_TRUE(locked);
        EXPECT_TRUE(statusWhole);
        EXPECT_TRUE(progressInside);
        ASSERT_TRUE(HelpPane(harness).ends_with(kReadOk)) << HelpPane(harness);
        EXPECT_TRUE(AllTabsOpen(harness));
        EXPECT_EQ(window.size(), start);
        // The key is never reported back: its item shows no value.
        EXPECT_EQ(Label(harness, ItemOf(harness, "KY")), "KY - AES Encryption Key");
        QApplication::processEvents();
        SaveScreenshot(&window, QStringLiteral("main-window-after-read"));

        QScrollBar* scroll = page.Tree()->verticalScrollBar();
        // A maximum above zero means the tree holds more rows than fit, so scrolling halfway gives
        // a screenshot of the middle of the list.
        ASSERT_GT(scroll->maximum(), 0);
        scroll->setValue(scroll->maximum() / 2);
        QApplication::processEvents();
        SaveScreenshot(&window, QStringLiteral("main-window-tree-middle"));

        // A Write in which the modem refuses the channel: complete, and the channel named.
        varro.Modem().RefuseParameter("CH");
        ClickAsUser(Button(&page, "write"));
        const std::string written = HelpPane(harness);
        // The refusal line must follow the OK line for setting parameters, name ATCH with its
        // title, and the pane must still end with Complete, so one refused value does not fail the
        // whole write.
        EXPECT_NE(written.find("Setting AT parameters..OK\nThe modem refused ATCH (Channel): its "
                               "value was not written\n"),
                  std::string::npos)
            << written;
        EXPECT_TRUE(written.ends_with("\nWrite Parameters...Complete")) << written;
        EXPECT_EQ(window.size(), start);
        EXPECT_TRUE(AllTabsOpen(harness));
    });
}

TEST_F(MainWindowRun, EscapeCancelsEntriesAndClosingAsksForUnsavedValues) {
    // With no port entries, no modem is read; the page is filled by choosing a modem and a
    // function set by hand.
    CMainWindowHarness harness({}, false);
    CTesmarDlg& window = harness.Window();
    CAdvancedConfigureDlg& page = harness.ConfigurationPage();

    RunModal(window, [&] {
        ClickTab(window.Tabs(), kTabModemConfiguration);
        ChooseFromPopup(Child<QComboBox>(&page, "modemList"), QStringLiteral("VARRO 2.4"));
        ChooseFromPopup(Child<QComboBox>(&page, "functionSetList"),
                        QStringLiteral("VARRO 2.4 POINT-MULTIPOINT"));
        // The RT and PL parameters looked up here must exist after choosing that function set, or
        // ItemOf records a failure.
        const TreeItemId retries = ItemOf(harness, "RT");
        ClickItem(harness, retries);
        ASSERT_TRUE(page.ValueEdit()->isVisible());
        // The typing goes to the value editor opened by the click, and the item's label at once
        // shows the pending value in brackets.
        TypeAsUser(&window, QStringLiteral("5"));
        EXPECT_EQ(Label(harness, retries), "(5) RT - Retries");
        KeyAsUser(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(page.ValueEdit()->isVisible());
        EXPECT_EQ(Label(harness, retries), "RT - Retries");
        // A second Escape, with no entry open, must not close the window either.
        KeyAsUser(&window, Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
        // A click on the item brings the editor back.
        ClickItem(harness, retries);
        EXPECT_TRUE(page.ValueEdit()->isVisible());

        // A drop-down: the first Escape closes it, the next cancels the entry.
        ClickItem(harness, ItemOf(harness, "PL"));
        ASSERT_TRUE(page.ValueList()->isVisible());
        // The style option is built from the drop-down and marked editable, so the style returns
        // the arrow rectangle of an editable combo box; clicking its centre opens the pop-up list.
        QStyleOptionComboBox option;
        option.initFrom(page.ValueList());
        option.editable = true;
        ClickAsUser(page.ValueList(),
                    page.ValueList()
                        ->style()
                        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow,
                                         page.ValueList())
                        .center());
        ASSERT_TRUE(page.ValueList()->view()->isVisible());
        // An Escape sent to the pop-up's view closes only the pop-up, and the entry stays open
        // until the next Escape.
        KeyAsUser(page.ValueList()->view(), Qt::Key_Escape);
        EXPECT_FALSE(page.ValueList()->view()->isVisible());
        EXPECT_TRUE(window.isVisible());
        KeyAsUser(&window, Qt::Key_Escape);
        EXPECT_FALSE(page.ValueList()->isVisible());
        EXPECT_TRUE(window.isVisible());
        // After both cancels nothing is pending, so the closing question asked later comes only
        // from the value 7 typed below.
        EXPECT_FALSE(harness.Configuration().HasUnsavedEdits());

        // An entry kept: closing asks, and the answer decides.
        ClickItem(harness, retries);
        TypeAsUser(&window, QStringLiteral("7"));
        ASSERT_TRUE(harness.Configuration().HasUnsavedEdits());
        std::vector<std::string> questions;
        // answer(button) builds a predicate that waits for a modal QMessageBox, records its text
        // and clicks the given button; the button is captured by value and the list of questions
        // by reference.
        auto answer = [&](QMessageBox::StandardButton button) {
            return [&questions, button] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return false;
                questions.push_back(box->text().toStdString());
                ClickAsUser(box->button(button));
                return true;
            };
        };
        CWatcher no(answer(QMessageBox::No));
        // Answering No keeps the window open; Answering Yes lets it close. Both questions must
        // carry kUnsavedEditsText.
        window.close();
        EXPECT_TRUE(no.Done());
        EXPECT_TRUE(window.isVisible());
        CWatcher yes(answer(QMessageBox::Yes));
        window.close();
        EXPECT_TRUE(yes.Done());
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(questions, (std::vector<std::string>(2, kUnsavedEditsText)));
    });
}

TEST_F(MainWindowRun, AFailedReadLeavesNoOldModemOverTheUnknownList) {
    // The single port entry names a simulated port nobody serves, so opening it fails and Read
    // stops at the com port.
    CMainWindowHarness harness({"Missing port (sim:run-nobody)"}, false);
    harness.PcSettings().SelectPort(0);
    CTesmarDlg& window = harness.Window();
    CAdvancedConfigureDlg& page = harness.ConfigurationPage();
    RunModal(window, [&] {
        ClickTab(window.Tabs(), kTabModemConfiguration);
        ChooseFromPopup(Child<QComboBox>(&page, "modemList"), QStringLiteral("VARRO 2.4"));
        // Before the read, choosing VARRO 2.4 shows its model name in the label; the checks after
        // the failed read show that nothing from this choice survives.
        ASSERT_EQ(Child<QLabel>(&page, "modemLabel")->text().toStdString(),
                  "Modem:  VARRO 2.4 PRO");
        ClickAsUser(Button(&page, "read"));
        // After the failure the modem list falls back to UNKNOWN, the label is bare, the tree is
        // empty and Write is disabled.
        EXPECT_EQ(HelpPane(harness), "Failed to open com port\nRead parameters..Failed.");
        EXPECT_EQ(Child<QComboBox>(&page, "modemList")->currentText().toStdString(), "UNKNOWN");
        EXPECT_EQ(Child<QLabel>(&page, "modemLabel")->text().toStdString(), "Modem:");
        EXPECT_EQ(page.Tree()->topLevelItemCount(), 0);
        EXPECT_FALSE(Button(&page, "write")->isEnabled());
    });
}

TEST_F(MainWindowRun, WebPageWithoutABrowserShowsTheAddress) {
    CMainWindowHarness harness({}, false);
    CTesmarDlg& window = harness.Window();
    RunModal(window, [&] {
        std::string text;
        // This predicate answers any modal QMessageBox with Ok and keeps its text for the checks
        // below.
        CWatcher ok([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return false;
            text = box->text().toStdString();
            ClickAsUser(box->button(QMessageBox::Ok));
            return true;
        });
        // The offscreen platform starts no browser.
        QMenu* menu = window.MenuBar()->actions().constFirst()->menu();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("&Web Page"))
                action->trigger();
        EXPECT_TRUE(ok.Done());
        EXPECT_NE(text.find(kNoBrowserText), std::string::npos) << text;
        EXPECT_NE(text.find(kMakerWebPage), std::string::npos) << text;
        EXPECT_TRUE(window.isVisible());
    });
}

// Adds a user port on the "User Com Ports" page as a user types it.
void AddUserPort(CTesmarDlg& window, const QString& name) {
    // The name field is clicked first so it has focus before typing; Add is pressed only after the
    // whole name is typed.
    ClickAsUser(Child<QLineEdit>(&window, "userPortName"));
    TypeAsUser(&window, name);
    ClickAsUser(Button(&window, "addUserPort"));
}

void ClickListEntry(QListWidget* list, const QString& text) {
    // Exactly one exact match is required; the entry is scrolled into view and its visible
    // rectangle is clicked at its centre.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->scrollToItem(found.front());
    ClickAsUser(list->viewport(), list->visualItemRect(found.front()).center());
}

TEST_F(MainWindowRun, UserPortsComeBackAfterARestart) {
    // The flags are reset at the start as well, because this test builds its own logic on TheApp
    // instead of using the harness.
    TheApp().ResetFlags();
    // Both runs use the same temporary folder, so the Setup.ini written by the first run is the
    // one the second run reads.
    CTempFolder home;
    const std::vector<std::string> system = {"Communications Port (/dev/ttyS0)"};
    {
        // The inner scope destroys the first window, logic and port setup before the second set is
        // built over the same Setup.ini.
        CComPortSetup pc([&] { return system; }, home / "Setup.ini");
        CTesmarLogic logic(pc, TheApp());
        CTesmarDlg window(logic, HomeFolders(home.Path()));
        RunModal(window, [&] {
            auto* pages = Child<QTabWidget>(&window, "setupPages");
            ClickTab(pages, 1);
            AddUserPort(window, QStringLiteral("ttyUSB7"));
            AddUserPort(window, QStringLiteral("ttyUSB8"));
            ClickTab(pages, 0);
            ClickListEntry(Child<QListWidget>(&window, "portList"),
                           QStringLiteral("User (/dev/ttyUSB8)"));
            // A user port named ttyUSB8 appears in the port list as "User (/dev/ttyUSB8)".
            EXPECT_EQ(pc.SelectedEntry(), "User (/dev/ttyUSB8)");
            window.close();
        });
    }
    CComPortSetup pc([&] { return system; }, home / "Setup.ini");
    CTesmarLogic logic(pc, TheApp());
    CTesmarDlg window(logic, HomeFolders(home.Path()));
    RunModal(window, [&] {
        // After the restart the system port comes first, then the user ports in the order they
        // were added, and the previous selection is restored; the radio gets the bare device path.
        EXPECT_EQ(pc.Ports(),
                  (std::vector<std::string>{"Communications Port (/dev/ttyS0)",
                                            "User (/dev/ttyUSB7)", "User (/dev/ttyUSB8)"}));
        EXPECT_EQ(pc.SelectedEntry(), "User (/dev/ttyUSB8)");
        EXPECT_EQ(logic.Radio().PortName(), "/dev/ttyUSB8");
        // Deleting the other user port keeps this one chosen.
        ClickTab(Child<QTabWidget>(&window, "setupPages"), 1);
        ClickListEntry(Child<QListWidget>(&window, "userPortList"),
                       QStringLiteral("User (/dev/ttyUSB7)"));
        // Deleting ttyUSB7 leaves two ports: the system port and ttyUSB8.
        ClickAsUser(Button(&window, "deleteUserPort"));
        EXPECT_EQ(pc.SelectedEntry(), "User (/dev/ttyUSB8)");
        EXPECT_EQ(pc.Ports().size(), 2u);
    });
}

TEST_F(MainWindowRun, PortListShowsWholeEntriesAndTheBaudListTheRateInForce) {
    CMainWindowHarness harness(
        {"Communications Port (/dev/ttyS0)", "Simulated Varro modem (sim:varro)",
         "Simulated Merrow modem, API mode (sim:merrow-api)"},
        false);
    CTesmarDlg& window = harness.Window();
    RunModal(window, [&] {
        auto* list = Child<QListWidget>(&window, "portList");
        ClickListEntry(list, QStringLiteral("Simulated Merrow modem, API mode (sim:merrow-api)"));
        EXPECT_EQ(harness.PcSettings().SelectedEntry(),
                  "Simulated Merrow modem, API mode (sim:merrow-api)");
        // Every entry fits the list's width; a long one takes a second line.
        for (int i = 0; i < list->count(); ++i) {
            const QRect shown = list->visualItemRect(list->item(i));
            const QRect needed = list->fontMetrics().boundingRect(
                QRect(0, 0, shown.width(), 1000), Qt::TextWordWrap, list->item(i)->text());
            EXPECT_LE(shown.right(), list->viewport()->width()) << i;
            EXPECT_GE(shown.height(), needed.height()) << i;
        }
        SaveScreenshot(&window, QStringLiteral("main-window-pc-settings"));

        // The drop-down's current entry is the rate in force, also after a change elsewhere.
        auto* baud = Child<QComboBox>(&window, "baud");
        // The rate is changed through the settings object and not the drop-down, so the test shows
        // the drop-down follows a change made elsewhere.
        harness.PcSettings().SelectBaud(115200);
        EXPECT_EQ(baud->currentText().toStdString(), "115200");
        // The pop-up highlights the current entry.
        EXPECT_EQ(baud->currentIndex(), baud->findText(QStringLiteral("115200")));
    });
}

}  // namespace
