// PC Settings window: shows the logic's values, forwards edits, check boxes, the user port page.
#include "pcsettings/ComPortSetupDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

#include "app/TesmarApp.h"
#include "pcsettings/ComPortSetup.h"
#include "support/TempFolder.h"

namespace {

// The port list the logic's enumerator returns. Its order gives the rows of portList, so the saved
// port that matches the second entry becomes row 1, and the third entry is row 2.
const std::vector<std::string> kPorts = {
    "Communications Port (/dev/ttyS0)",
    "FTDI FT232R USB UART (/dev/ttyUSB0)",
    "Quorvex Varro Pendrel (/dev/ttyUSB1)",
};

class ComPortSetupDlgTest : public ::testing::Test {
  protected:
    // TheApp() is one shared object, so flags a test sets, such as apiMode or noBaudChange, are
    // cleared before and after each test to keep them from reaching the next one.
    void SetUp() override { TheApp().ResetFlags(); }
    void TearDown() override { TheApp().ResetFlags(); }

    template <typename T>
    T* Find(const char* name) {
        // A missing child records a non-fatal failure naming the object and yields null, so the
        // test goes on to report its other checks.
        T* child = dlg_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    void Open() {
        // The dialog is built over the fixture's logic. Tests that write Setup.ini or set flags do
        // so before calling Open, and the first test shows those values are on screen once it
        // returns. The ASSERT only leaves this helper, so callers wrap Open in
        // ASSERT_NO_FATAL_FAILURE to stop the test itself.
        dlg_ = std::make_unique<CComPortSetupDlg>(setup_);
        dlg_->show();
        // Waits until the window is really on screen, so that mouse clicks on its children land
        // where the test aims them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    }

    // Members are built in declaration order: home_ must exist before setup_, whose initializer
    // takes home_ / "Setup.ini", and dlg_ is declared last so it is destroyed before the logic it
    // draws.
    CTempFolder home_;
    // The lambda stands in as the logic's port enumerator and always returns kPorts.
    CComPortSetup setup_{[] { return kPorts; }, home_ / "Setup.ini"};
    std::unique_ptr<CComPortSetupDlg> dlg_;
};

// Clicks a check box on its indicator, where a user clicks it.
void Click(QCheckBox* box) {
    // initFrom copies the box's rectangle and state into the option, and the style then gives the
    // indicator's rectangle in the box's own coordinates, so the click point follows the current
    // style's layout.
    QStyleOptionButton option;
    option.initFrom(box);
    QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

QStringList Items(const QListWidget* list) {
    // Collects the row texts in order, so a whole list can be compared with one QStringList.
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

}  // namespace

TEST_F(ComPortSetupDlgTest, ShowsTheValuesOfTheLogic) {
    // The section has no keys for the command character or the timings; the dialog still shows
    // "+", "2B" and 1000 for them below. The flow value keeps its leading space, which matches the
    // third flow entry exactly.
    home_.WriteFile("Setup.ini",
                    "[RADIO1]\r\nCurrentPort=FTDI FT232R USB UART (/dev/ttyUSB0)\r\nBaud=115200\r\n"
                    "FlowCnt= Xon / Xoff\r\nDataBits=7\r\nParity=EVEN\r\nStopBits=2\r\n");
    // Set before Open, so the dialog starts with API mode and No baud change checked; with API
    // mode on, the escape box starts enabled.
    TheApp().apiMode = 1;
    TheApp().noBaudChange = 1;
    ASSERT_NO_FATAL_FAILURE(Open());

    auto* ports = Find<QListWidget>("portList");
    EXPECT_EQ(Items(ports), QStringList({"Communications Port (/dev/ttyS0)",
                                         "FTDI FT232R USB UART (/dev/ttyUSB0)",
                                         "Quorvex Varro Pendrel (/dev/ttyUSB1)"}));
    // The saved CurrentPort equals the second enumerated entry, so row 1 is selected.
    EXPECT_EQ(ports->currentRow(), 1);
    EXPECT_EQ(Find<QComboBox>("baud")->currentText(), "115200");
    EXPECT_EQ(Find<QComboBox>("flowControl")->currentText(), " Xon / Xoff");
    EXPECT_EQ(Find<QComboBox>("dataBits")->currentText(), "7");
    EXPECT_EQ(Find<QComboBox>("parity")->currentText(), "EVEN");
    EXPECT_EQ(Find<QComboBox>("stopBits")->currentText(), "2");
    EXPECT_EQ(Find<QLineEdit>("commandChar")->text(), "+");
    // The hex edit shows the character's code in two upper-case digits: '+' is 0x2B.
    EXPECT_EQ(Find<QLineEdit>("commandCharHex")->text(), "2B");
    EXPECT_EQ(Find<QLineEdit>("guardTimeBefore")->text(), "1000");
    EXPECT_EQ(Find<QLineEdit>("guardTimeAfter")->text(), "1000");
    EXPECT_EQ(Find<QLineEdit>("responseTimeout")->text(), "1000");
    EXPECT_TRUE(Find<QCheckBox>("apiMode")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("apiEscape")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("apiEscape")->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>("noBaudChange")->isChecked());

    // The combo boxes offer the program's lists.
    QComboBox* baud = Find<QComboBox>("baud");
    QStringList rates;
    for (int i = 0; i < baud->count(); ++i)
        rates << baud->itemText(i);
    EXPECT_EQ(rates, QStringList({"1200", "2400", "4800", "9600", "19200", "38400", "57600",
                                  "115200", "230400"}));
    QComboBox* flow = Find<QComboBox>("flowControl");
    // Index 2 is " Xon / Xoff"; EditsReachTheLogic shows that index 1 turns on ctsOutFlow instead.
    ASSERT_EQ(flow->count(), 3);
    EXPECT_EQ(flow->itemText(2), " Xon / Xoff");

    // A change made by the logic (the main window's baud menu) is drawn.
    setup_.SelectBaud(38400);
    // Only the logic is called here, not the dialog, yet the combo box follows: the dialog redraws
    // from the logic's changes.
    EXPECT_EQ(baud->currentText(), "38400");
}

TEST_F(ComPortSetupDlgTest, ControlsCarryTheirTexts) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Find<QCheckBox>("apiMode")->text(), "Enable API");
    EXPECT_EQ(Find<QCheckBox>("apiEscape")->text(), "Use escape characters (ATAP = 2)");
    EXPECT_EQ(Find<QCheckBox>("noBaudChange")->text(), "No baud change");
    // The caption has two spaces before the slash, and the comparison is exact.
    EXPECT_EQ(Find<QPushButton>("testQuery")->text(), "Test  / Query");
    auto* pages = Find<QTabWidget>("setupPages");
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), "Host Setup");
    EXPECT_EQ(pages->tabText(1), "User Com Ports");
    EXPECT_EQ(pages->tabText(2), "Network Interface");
    // The third tab is the same widget the dialog hands out as NetworkInterfacePage.
    EXPECT_EQ(pages->widget(2), dlg_->NetworkInterfacePage());
}

TEST_F(ComPortSetupDlgTest, CommandCharacterEditRewritesTheHexEdit) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QLineEdit* character = Find<QLineEdit>("commandChar");
    QLineEdit* hex = Find<QLineEdit>("commandCharHex");
    // Each pair is the typed text and the hex it must produce: '#' gives 23 and 'a' gives 61. The
    // empty case clears both the hex edit and the logic's CommandChar.
    const std::pair<const char*, const char*> cases[] = {{"#", "23"}, {"a", "61"}, {"", ""}};
    for (auto [typed, shown] : cases) {
        // Cleared first, so the edit holds only the typed character and not the previous one.
        character->clear();
        QTest::keyClicks(character, QString::fromLatin1(typed));
        EXPECT_EQ(hex->text(), QString::fromLatin1(shown)) << typed;
        EXPECT_EQ(setup_.CommandChar(), typed);
    }
    EXPECT_EQ(setup_.GetCommandTiming().commandChar, '+');  // empty means "+"
    // setText emits no textEdited, yet the hex edit is still rewritten, so the hex follows any
    // change of the text. U+00E9 gives "E9".
    character->setText(QStringLiteral("\u00e9"));
    EXPECT_EQ(hex->text(), "E9");
}

TEST_F(ComPortSetupDlgTest, ApiCheckBoxEnablesEscapeAndSetsTheFlags) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QCheckBox* api = Find<QCheckBox>("apiMode");
    QCheckBox* escape = Find<QCheckBox>("apiEscape");
    QCheckBox* noBaud = Find<QCheckBox>("noBaudChange");
    // With the flags reset, API mode is off and the escape box starts disabled.
    EXPECT_FALSE(escape->isEnabled());

    // Each click toggles one application flag. Turning API mode on also enables the escape box,
    // and turning it off disables it again.
    Click(api);
    EXPECT_EQ(TheApp().apiMode, 1);
    EXPECT_TRUE(escape->isEnabled());
    Click(escape);
    EXPECT_EQ(TheApp().apiEscape, 1);
    Click(noBaud);
    EXPECT_EQ(TheApp().noBaudChange, 1);

    Click(api);
    EXPECT_EQ(TheApp().apiMode, 0);
    EXPECT_FALSE(escape->isEnabled());
    Click(noBaud);
    EXPECT_EQ(TheApp().noBaudChange, 0);
}

TEST_F(ComPortSetupDlgTest, EditsReachTheLogic) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<bool> usbButton;
    // Records every show or hide request the logic makes for the adapter button, so its count and
    // order can be checked.
    setup_.SetUsbAdapterCallback([&usbButton](bool show) { usbButton.push_back(show); });

    auto* ports = Find<QListWidget>("portList");
    // Row 2 is the third enumerated port. Its selection reaches the logic and asks once for the
    // adapter button to be shown.
    ports->setCurrentRow(2);
    EXPECT_EQ(setup_.SelectedPort(), 2);
    EXPECT_EQ(usbButton, std::vector<bool>{true});
    std::string name;
    // GetPortName succeeds and gives the path inside the entry's parentheses: "(/dev/ttyUSB1)"
    // gives "/dev/ttyUSB1".
    EXPECT_TRUE(setup_.GetPortName(name));
    EXPECT_EQ(name, "/dev/ttyUSB1");

    // Index to setting, as checked below: flow 1 sets ctsOutFlow without Xon/Xoff; parity 2 is
    // even; stop bits 1 is one and a half; data bits 2 is 7.
    Find<QComboBox>("flowControl")->setCurrentIndex(1);
    Find<QComboBox>("parity")->setCurrentIndex(2);
    Find<QComboBox>("stopBits")->setCurrentIndex(1);
    Find<QComboBox>("dataBits")->setCurrentIndex(2);
    QComboBox* baud = Find<QComboBox>("baud");
    // The baud combo box is editable. Replacing its text with 250000, a rate not in the list,
    // still sets the baud rate.
    baud->lineEdit()->selectAll();
    QTest::keyClicks(baud->lineEdit(), QStringLiteral("250000"));
    SPortSettings s = setup_.GetPortSettings();
    EXPECT_EQ(s.baudRate, 250000u);
    EXPECT_TRUE(s.ctsOutFlow);
    EXPECT_FALSE(s.xonXoffOut);
    EXPECT_EQ(s.parity, kParityEven);
    EXPECT_EQ(s.stopBits, kStopOneAndHalf);
    EXPECT_EQ(s.dataBits, 7);

    QLineEdit* guard = Find<QLineEdit>("guardTimeBefore");
    // An emptied edit makes the logic's timing fall back to 10, not to the 1000 shown at start.
    guard->clear();
    EXPECT_EQ(setup_.GetCommandTiming().guardTimeBefore, 10);
    QTest::keyClicks(guard, QStringLiteral("50"));
    EXPECT_EQ(setup_.GetCommandTiming().guardTimeBefore, 50);
    // The edit accepts digits only, so the 'x' is dropped and the text stays "50".
    QTest::keyClicks(guard, QStringLiteral("x"));  // digits only
    EXPECT_EQ(guard->text(), "50");

    QLineEdit* timeout = Find<QLineEdit>("responseTimeout");
    timeout->selectAll();
    // A timeout of 0 is stored as typed, but the logic reports 1000 for it. The timing's
    // guardTimeAfter follows the response timeout field: 1000 here, 2500 after the next entry.
    QTest::keyClicks(timeout, QStringLiteral("0"));
    EXPECT_EQ(setup_.ResponseTimeoutValue(), 0u);
    EXPECT_EQ(setup_.GetResponseTimeout(), 1000u);
    EXPECT_EQ(setup_.GetCommandTiming().guardTimeAfter, 1000);
    timeout->selectAll();
    QTest::keyClicks(timeout, QStringLiteral("2500"));
    EXPECT_EQ(setup_.GetCommandTiming().guardTimeAfter, 2500);

    QLineEdit* after = Find<QLineEdit>("guardTimeAfter");
    after->selectAll();
    // The guard-after edit itself is kept as text and read back through GuardTimeAfter.
    QTest::keyClicks(after, QStringLiteral("30"));
    EXPECT_EQ(setup_.GuardTimeAfter(), "30");
}

TEST_F(ComPortSetupDlgTest, TestQueryButtonAsksForTheTest) {
    ASSERT_NO_FATAL_FAILURE(Open());
    QSignalSpy spy(dlg_.get(), &CComPortSetupDlg::testQueryRequested);
    // One click gives exactly one testQueryRequested emission.
    QTest::mouseClick(Find<QPushButton>("testQuery"), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ComPortSetupDlgTest, PageTabsFollowTheLogic) {
    ASSERT_NO_FATAL_FAILURE(Open());
    auto* pages = Find<QTabWidget>("setupPages");
    EXPECT_EQ(pages->currentIndex(), 0);
    // The cases start away from the first tab and end on it, so each setCurrentIndex is a real
    // change that reaches the logic.
    const std::pair<int, SetupPage> cases[] = {
        {1, SetupPage::UserComPorts}, {2, SetupPage::NetworkInterface}, {0, SetupPage::HostSetup}};
    for (auto [index, page] : cases) {
        pages->setCurrentIndex(index);
        EXPECT_EQ(setup_.CurrentPage(), page) << index;
    }
    // The direction back: the logic's ShowPage switches the visible tab.
    setup_.ShowPage(SetupPage::UserComPorts);
    EXPECT_EQ(pages->currentIndex(), 1);
}

TEST_F(ComPortSetupDlgTest, UserComPortsPageAddsAndDeletes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Find<QTabWidget>("setupPages")->setCurrentIndex(1);
    QLineEdit* edit = Find<QLineEdit>("userPortName");
    QListWidget* list = Find<QListWidget>("userPortList");
    QPushButton* add = Find<QPushButton>("addUserPort");
    QPushButton* remove = Find<QPushButton>("deleteUserPort");
    QListWidget* ports = Find<QListWidget>("portList");
    EXPECT_EQ(list->count(), 0);
    // Delete stays disabled until a row of the user list is selected.
    EXPECT_FALSE(remove->isEnabled());

    // A bare device name is stored as "User (/dev/<name>)" and is appended to the main port list
    // as its fourth row.
    QTest::keyClicks(edit, QStringLiteral("ttyUSB3"));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(Items(list), QStringList({"User (/dev/ttyUSB3)"}));
    EXPECT_EQ(ports->count(), 4);
    EXPECT_EQ(ports->item(3)->text(), "User (/dev/ttyUSB3)");

    // The full path names the same device the bare name did, and the Return key adds just as the
    // button does.
    QTest::keyClicks(edit, QStringLiteral("/dev/ttyUSB3"));
    QTest::keyClick(edit, Qt::Key_Return);  // a duplicate: the edit is cleared, nothing added
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(ports->count(), 4);

    QTest::keyClicks(edit, QStringLiteral("ttyS5"));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(Items(list), QStringList({"User (/dev/ttyUSB3)", "User (/dev/ttyS5)"}));

    // Deleting the second user port selects row 0 of both lists. The main list drops back to four
    // rows, and the logic keeps the deleted entry's text.
    list->setCurrentRow(1);
    EXPECT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(Items(list), QStringList({"User (/dev/ttyUSB3)"}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(ports->count(), 4);
    EXPECT_EQ(ports->currentRow(), 0);
    EXPECT_EQ(setup_.UserPorts().LastDeleted(), "User (/dev/ttyS5)");

    // SaveSettings reports false here. The file then holds the remaining user port under PORT0
    // with a CRLF line end.
    ASSERT_FALSE(setup_.SaveSettings("RADIO1"));
    EXPECT_NE(home_.ReadFile("Setup.ini").find("PORT0=User (/dev/ttyUSB3)\r\n"), std::string::npos);
}
