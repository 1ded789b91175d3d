// The Modem Configuration page: lists that load descriptors, the tree in the logic's colours,
// the value editors for the selected parameter and what typing, choosing and the set-string
// dialog hand to the logic, Show Hexadecimal, the buttons, the state during a Read, Write and
// Restore against a simulated modem, and profiles saved and loaded through the file dialogs.
#include "config/AdvancedConfigureDlg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <set>

#include "ConfigPageFixture.h"
#include "MainWindowHarness.h"
#include "ProfileDialogAnswer.h"
#include "config/SetStringDlg.h"
#include "sim/DescriptorParams.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"
#include "support/CaseName.h"
#include "support/PtyPair.h"
#include "support/UnexpectedWindows.h"
#include "widgets/EditHex.h"
#include "widgets/TreeCtrlEx.h"

namespace {

// Colour keeps red in its low byte, green in the next and blue in the third. For example, 0x960000
// gives QColor(0, 0, 150), the blue that TreeShowsTheLogicsColoursForEveryState expects for CH.
QColor Rgb(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// The combo box's entries, in list order.
std::vector<std::string> Entries(const QComboBox* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(list->itemText(i).toStdString());
    return entries;
}

class AdvancedConfigureDlgTest : public ConfigPageFixture, public ::testing::Test {
  protected:
    // The Varro 2.4 point-to-multipoint descriptor, firmware 10A5.
    void LoadVarro() {
        // Choosing only the modem loads another function set's descriptor (version 1A07, as
        // FunctionSetAndVersionListsLoadTheirDescriptors shows), so the function set is chosen as
        // well.
        Choose("modemList", "VARRO 2.4");
        Choose("functionSetList", "VARRO 2.4 POINT-MULTIPOINT");
        ASSERT_EQ(config.Model().Header().firmwareVersion, "10A5");
    }

    // Every parameter item is drawn in its record's colour with its record's label.
    void ExpectTreeFollowsTheLogic() {
        // The top-level count is checked first. Each item of the logic's tree must then have a
        // widget item with the same text, weight and colour.
        const CParameterTree& tree = config.Model().Tree();
        ASSERT_EQ(static_cast<std::size_t>(page->Tree()->topLevelItemCount()),
                  tree.Children(kNoTreeItem).size());
        for (const STreeItem& item : tree.Items()) {
            QTreeWidgetItem* shown = page->Tree()->Item(item.id);
            ASSERT_NE(shown, nullptr) << item.label;
            EXPECT_EQ(shown->text(0).toStdString(), item.label);
            EXPECT_EQ(shown->font(0).bold(), item.bold) << item.label;
            // The system text colour means no foreground is set at all, so the tree's own palette
            // applies.
            if (item.colour == kSystemTextColour)
                EXPECT_FALSE(shown->data(0, Qt::ForegroundRole).isValid()) << item.label;
            else
                EXPECT_EQ(shown->foreground(0).color(), Rgb(item.colour)) << item.label;
        }
    }

    // The editor sits in the tree, 2 pixels after the item's text, as high as the item.
    void ExpectBesideItem(QWidget* editor, const std::string& command) {
        // Editors are children of the tree's viewport, so their geometry and the item's text
        // rectangle are in the same coordinates.
        const QRect text = page->Tree()->ItemTextRect(Param(command).treeItem);
        EXPECT_EQ(editor->parentWidget(), page->Tree()->viewport());
        EXPECT_EQ(editor->x(), text.x() + text.width() + 2) << command;
        EXPECT_EQ(editor->y(), text.y()) << command;
        EXPECT_EQ(editor->height(), text.height()) << command;
    }

    // Answers the set-string dialog when it comes up inside the Set button's click.
    void AnswerSetStringDialog(const std::function<void(CSetStringDlg*)>& answer) {
        // The click does not return while the modal dialog is open. The 10 ms timer keeps firing
        // inside the dialog's event loop, finds the dialog as the active modal widget and answers
        // it once. answered stops a second tick from answering again before the dialog closes.
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CSetStringDlg*>(QApplication::activeModalWidget());
            if (!dialog || answered)
                return;
            answered = true;
            answer(dialog);
        });
        poll.start(10);
        QTest::mouseClick(page->SetButton(), Qt::LeftButton);
        poll.stop();
        // If answered is still false, the click never opened the dialog.
        EXPECT_TRUE(answered);
    }
};

TEST_F(AdvancedConfigureDlgTest, SetUpShowsTheListsTheStartTextAndTheButtons) {
    const CDescriptorCatalogue& catalogue = config.Selection().Catalogue();
    auto* modems = Find<QComboBox>("modemList");
    // Before any choice the modem list is the catalogue's, with UNKNOWN as the current entry.
    EXPECT_EQ(Entries(modems), (catalogue.Modems()));
    EXPECT_EQ(modems->currentText().toStdString(), "UNKNOWN");
    EXPECT_EQ(Entries(modems),
              (std::vector<std::string>{"MERROW 868", "OSSEL XS", "TOLLAN WI-FI", "TOLLAN ZB",
                                        "UNKNOWN", "VARRO 2.4", "VARRO 2.4 LR", "VARRO 900"}));
    EXPECT_EQ(page->Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(HelpText(), kTabStartText);
    EXPECT_EQ(Find<QLabel>("modemLabel")->text().toStdString(), "Modem:");
    EXPECT_TRUE(Find<QCheckBox>("showHexadecimal")->isChecked());
    EXPECT_FALSE(Find<QLabel>("statusText")->isVisible());
    EXPECT_FALSE(Find<QProgressBar>("progress")->isVisible());

    struct SButton {
        const char* name;
        const char* caption;
        bool enabled;
    };
    // Write waits for a descriptor; the web update is the main window's to give.
    const SButton buttons[] = {
        {"read", "Read", true},
        {"write", "Write ", false},
        {"programRadio", "Program Radio", false},
        {"restore", "Restore", true},
        {"clearScreen", "Clear Screen", true},
        {"showDefaults", "Show Defaults", true},
        {"save", "Save", true},
        {"load", "Load", true},
        {"downloadNewVersions", "Download new versions...", false},
        {"oem", "OEM", true},
    };
    // The Write caption ends with a space, as the table gives it.
    for (const SButton& b : buttons) {
        auto* button = Find<QPushButton>(b.name);
        EXPECT_EQ(button->text().toStdString(), b.caption);
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
        EXPECT_TRUE(button->isVisible()) << b.name;
    }
    EXPECT_EQ(Find<QCheckBox>("alwaysUpdateFirmware")->text().toStdString(),
              "Always Update Firmware");
    EXPECT_EQ(Find<QCheckBox>("showHexadecimal")->text().toStdString(), "Show Hexadecimal");
}

struct SModemCase {
    const char* type;
    const char* displayName;
    // firmwareChoice decides whether the function set list and Always Update Firmware are enabled.
    bool firmwareChoice;  // the descriptor's firmware can be replaced
};

// gtest prints a case by its modem type.
void PrintTo(const SModemCase& c, std::ostream* os) {
    *os << c.type;
}

class ModemListTest : public AdvancedConfigureDlgTest,
                      public ::testing::WithParamInterface<SModemCase> {};

TEST_P(ModemListTest, ChoosingATypeLoadsItsDescriptorIntoListsLabelAndTree) {
    const SModemCase& c = GetParam();
    Choose("modemList", c.type);
    const CDescriptorCatalogue& catalogue = config.Selection().Catalogue();
    auto* modems = Find<QComboBox>("modemList");
    EXPECT_EQ(modems->currentText().toStdString(), c.type);
    // Once a real type is chosen, UNKNOWN is no longer an entry.
    EXPECT_EQ(modems->findText(QStringLiteral("UNKNOWN")), -1);
    EXPECT_EQ(Entries(modems), (catalogue.Modems()));
    auto* functionSets = Find<QComboBox>("functionSetList");
    EXPECT_EQ(Entries(functionSets), (catalogue.FunctionSets()));
    EXPECT_EQ(functionSets->currentIndex(), catalogue.FunctionSetSelection());
    EXPECT_EQ(functionSets->isEnabled(), c.firmwareChoice);
    EXPECT_EQ(Find<QCheckBox>("alwaysUpdateFirmware")->isEnabled(), c.firmwareChoice);
    auto* versions = Find<QComboBox>("versionList");
    EXPECT_EQ(Entries(versions), (catalogue.VersionTexts()));
    EXPECT_EQ(versions->currentText().toStdString(), config.Model().Header().firmwareVersion);
    EXPECT_EQ(Find<QLabel>("modemLabel")->text().toStdString(),
              std::string("Modem:  ") + c.displayName);
    EXPECT_FALSE(config.Model().Tree().Items().empty());
    ExpectTreeFollowsTheLogic();
    // A loaded descriptor turns the labels into tool tips.
    for (const STreeItem& item : config.Model().Tree().Items())
        EXPECT_EQ(page->Tree()->Item(item.id)->toolTip(0).toStdString(), item.label);
    EXPECT_TRUE(host.Messages().empty());
}

// MERROW 868 is the only case without a firmware choice. The display name adds " PRO" for the two
// VARRO types.
INSTANTIATE_TEST_SUITE_P(DemoDescriptors, ModemListTest,
                         ::testing::Values(SModemCase{"VARRO 2.4", "VARRO 2.4 PRO", true},
                                           SModemCase{"VARRO 900", "VARRO 900 PRO", true},
                                           SModemCase{"MERROW 868", "MERROW 868", false},
                                           SModemCase{"TOLLAN ZB", "TOLLAN ZB", true},
                                           SModemCase{"OSSEL XS", "OSSEL XS", true}),
                         SPrintedCaseName());

TEST_F(AdvancedConfigureDlgTest, FunctionSetAndVersionListsLoadTheirDescriptors) {
    Choose("modemList", "VARRO 2.4");
    EXPECT_EQ(Entries(Find<QComboBox>("functionSetList")),
              (std::vector<std::string>{"VARRO 2.4 MESH", "VARRO 2.4 POINT-MULTIPOINT"}));
    // The modem alone already loads a descriptor, at version 1A07, before a function set is
    // picked.
    EXPECT_EQ(config.Model().Header().firmwareVersion, "1A07");
    Choose("functionSetList", "VARRO 2.4 POINT-MULTIPOINT");
    auto* versions = Find<QComboBox>("versionList");
    EXPECT_EQ(Entries(versions), (std::vector<std::string>{"10A2", "10A5"}));
    EXPECT_EQ(versions->currentText().toStdString(), "10A5");
    EXPECT_EQ(config.Model().Header().firmwareVersion, "10A5");
    const std::size_t items10A5 = config.Model().Tree().Items().size();
    Choose("versionList", "10A2");
    EXPECT_EQ(config.Model().Header().firmwareVersion, "10A2");
    // The two versions have different parameters, so the tree must be rebuilt when the version
    // changes.
    EXPECT_NE(config.Model().Tree().Items().size(), items10A5);
    ExpectTreeFollowsTheLogic();
}

TEST_F(AdvancedConfigureDlgTest, TreeShowsTheLogicsColoursForEveryState) {
    LoadVarro();
    struct SReply {
        const char* command;
        const char* reply;
        Colour colour;
    };
    // One reply for each colour rule: a value equal to the default, a different value, a refusal,
    // a read-only value and a reply without a value.
    const SReply replies[] = {
        {"ID", "3332", kColourGreen},       // equal to the default
        {"CH", "D", kColourBlue},           // other than the default
        {"MY", "ERROR", kColourRed},        // refused
        {"VR", "10A5", kSystemTextColour},  // read-only information
        {"GT", "OK", kSystemTextColour},    // no value
    };
    for (const SReply& r : replies)
        config.Model().ApplyReadReply(IndexOf(r.command), r.reply);
    config.Model().RefreshLabels(false);
    SelectParameter("RT");
    // Typing into RT without reading it makes it a changed value, drawn in olive.
    QTest::keyClicks(page->ValueEdit(), "5");
    for (const SReply& r : replies)
        EXPECT_EQ(config.Model().ColourOf(IndexOf(r.command)), r.colour) << r.command;
    EXPECT_EQ(config.Model().ColourOf(IndexOf("RT")), kColourOlive);
    // Blue is drawn as 0,0,150 and olive as 150,150,0.
    EXPECT_EQ(ItemOf("CH")->foreground(0).color(), QColor(0, 0, 150));
    EXPECT_EQ(ItemOf("RT")->foreground(0).color(), QColor(150, 150, 0));
    // A label is "(value) COMMAND - name". A parameter without a value shows no parentheses.
    EXPECT_EQ(Label("ID"), "(3332) ID - PAN ID");
    EXPECT_EQ(Label("RT"), "(5) RT - Retries");
    ExpectTreeFollowsTheLogic();
}

struct SEditorCase {
    const char* command;
    bool defaults;  // Show Defaults first
    EditorKind kind;
    const char* text;  // edit text, list entry or button caption
    const char* help;  // the help pane after the selection
};

void PrintTo(const SEditorCase& c, std::ostream* os) {
    *os << c.command << (c.defaults ? " with defaults" : "");
}

class EditorTest : public AdvancedConfigureDlgTest,
                   public ::testing::WithParamInterface<SEditorCase> {};

// The selected parameter's spec picks one editor: a value edit, a choice list, a Set button or
// none. Only that editor is visible and enabled, and it sits beside the item.
TEST_P(EditorTest, TheSelectedParametersSpecPicksTheEditor) {
    const SEditorCase& c = GetParam();
    LoadVarro();
    if (c.defaults)
        QTest::mouseClick(Find<QPushButton>("showDefaults"), Qt::LeftButton);
    SelectParameter(c.command);
    EXPECT_EQ(HelpText(), c.help);
    QWidget* shown = nullptr;
    switch (c.kind) {
        case EditorKind::ValueEdit:
            shown = page->ValueEdit();
            EXPECT_EQ(page->ValueEdit()->text().toStdString(), c.text);
            EXPECT_EQ(page->ValueEdit()->selectedText().toStdString(), c.text);
            EXPECT_TRUE(page->ValueEdit()->hasFocus());
            break;
        case EditorKind::ChoiceList:
            shown = page->ValueList();
            EXPECT_EQ(page->ValueList()->currentText().toStdString(), c.text);
            EXPECT_EQ(Entries(page->ValueList()).size(),
                      ChoiceItems(Param(c.command).valueSpec).size());
            // Choice entries are written "index - text", and the first index is 0.
            EXPECT_EQ(page->ValueList()->itemText(0).toStdString().substr(0, 4), "0 - ");
            break;
        case EditorKind::SetButton:
            shown = page->SetButton();
            EXPECT_EQ(page->SetButton()->text().toStdString(), c.text);
            // The Set button is always 45 pixels wide.
            EXPECT_EQ(page->SetButton()->width(), 45);
            break;
        case EditorKind::None:
            break;
    }
    for (QWidget* editor :
         {static_cast<QWidget*>(page->ValueEdit()), static_cast<QWidget*>(page->ValueList()),
          static_cast<QWidget*>(page->SetButton())}) {
        EXPECT_EQ(editor->isVisible(), editor == shown) << editor->objectName().toStdString();
        EXPECT_EQ(editor->isEnabled(), editor == shown) << editor->objectName().toStdString();
    }
    if (shown)
        ExpectBesideItem(shown, c.command);
}

// Without Show Defaults, RT's edit and PL's list are empty. With it, ID shows and selects 3332 and
// BD shows "3 - 9600". VR is read-only and gets no editor. Help ends with the range in hexadecimal
// because hex display is on at the start.
INSTANTIATE_TEST_SUITE_P(
    Specs, EditorTest,
    ::testing::Values(
        SEditorCase{"RT", false, EditorKind::ValueEdit, "",
                    "Extra transmissions of a packet that was not acknowledged.\n\nRANGE:0-0XFF"},
        SEditorCase{"ID", true, EditorKind::ValueEdit, "3332",
                    "Personal area network identifier. Only modems with the same PAN ID exchange "
                    "data.\n\nRANGE:0-0XFFFF"},
        SEditorCase{"PL", false, EditorKind::ChoiceList, "", "Transmit power."},
        SEditorCase{"BD", true, EditorKind::ChoiceList, "3 - 9600",
                    "Baud rate of the serial port. The PC settings must follow a change."},
        SEditorCase{"NI", false, EditorKind::SetButton, "Set",
                    "A name of up to 20 printable characters for this modem."},
        SEditorCase{"VR", false, EditorKind::None, "", "Firmware version of the modem."}),
    SPrintedCaseName());

struct STypingCase {
    const char* command;
    bool hex;
    const char* keys;
    const char* edit;   // the edit afterwards
    const char* value;  // the parameter's value
    Colour colour;
    const char* label;
};

void PrintTo(const STypingCase& c, std::ostream* os) {
    *os << c.command << (c.hex ? " hex " : " decimal ") << '"' << c.keys << '"';
}

class TypingTest : public AdvancedConfigureDlgTest,
                   public ::testing::WithParamInterface<STypingCase> {};

// The model keeps values in hexadecimal whatever the display, so typing decimal "255" stores "FF"
// and "256" stores "100".
TEST_P(TypingTest, EveryChangeOfTheValueEditGoesToTheLogic) {
    const STypingCase& c = GetParam();
    LoadVarro();
    if (!c.hex)
        Click("showHexadecimal");
    ASSERT_EQ(config.Model().HexDisplay(), c.hex);
    SelectParameter(c.command);
    QTest::keyClicks(page->ValueEdit(), c.keys);
    EXPECT_EQ(page->ValueEdit()->text().toStdString(), c.edit);
    // The caret stays at the end of the text after each key, including a refused one.
    EXPECT_EQ(page->ValueEdit()->cursorPosition(), page->ValueEdit()->text().size());
    EXPECT_EQ(Param(c.command).currentValue, c.value);
    EXPECT_EQ(config.Model().ColourOf(IndexOf(c.command)), c.colour);
    EXPECT_EQ(ItemOf(c.command)->foreground(0).color(), Rgb(c.colour));
    EXPECT_EQ(Label(c.command), c.label);
    ExpectBesideItem(page->ValueEdit(), c.command);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypingTest,
    ::testing::Values(
        STypingCase{"RT", true, "1a", "1a", "1A", kColourOlive, "(1A) RT - Retries"},
        // "G" is refused: the text before it comes back with the caret at its end.
        STypingCase{"RT", true, "1G", "1", "1", kColourOlive, "(1) RT - Retries"},
        STypingCase{"RT", true, "1FF", "1FF", "1FF", kColourRed, "(1FF) RT - Retries"},
        STypingCase{"CH", true, "0", "0", "0", kColourRed, "(0) CH - Channel"},
        STypingCase{"RT", false, "255", "255", "FF", kColourOlive, "(255) RT - Retries"},
        STypingCase{"RT", false, "1A", "1", "1", kColourOlive, "(1) RT - Retries"},
        STypingCase{"RT", false, "256", "256", "100", kColourRed, "(256) RT - Retries"},
        STypingCase{"CC", false, "+", "+", "2B", kColourOlive,
                    "(+) CC - Command Sequence Character"}),
    SPrintedCaseName());

TEST_F(AdvancedConfigureDlgTest, ValueListChoiceAndErasedText) {
    LoadVarro();
    SelectParameter("BD");
    // Choosing from the list stores the entry's index, "5", not its text.
    ChooseFromPopup(page->ValueList(), QStringLiteral("5 - 38400"));
    EXPECT_EQ(Param("BD").currentValue, "5");
    EXPECT_EQ(Param("BD").valueState, kValueChanged);
    EXPECT_EQ(ItemOf("BD")->foreground(0).color(), Rgb(kColourOlive));
    EXPECT_EQ(Label("BD"), "(5) BD - Interface Data Rate");
    ExpectBesideItem(page->ValueList(), "BD");

    QLineEdit* text = page->ValueList()->lineEdit();
    text->setFocus();
    text->selectAll();
    // Erasing the list's text clears the value and brings the state back to unchanged. The item
    // then has no foreground and the label has no value.
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(Param("BD").currentValue, "");
    EXPECT_EQ(Param("BD").valueState, kValueUnchanged);
    EXPECT_FALSE(ItemOf("BD")->data(0, Qt::ForegroundRole).isValid());
    EXPECT_EQ(Label("BD"), "BD - Interface Data Rate");
}

TEST_F(AdvancedConfigureDlgTest, ShowHexadecimalConvertsTheEditLabelsAndRange) {
    LoadVarro();
    QTest::mouseClick(Find<QPushButton>("showDefaults"), Qt::LeftButton);
    SelectParameter("RT");
    // "FF" is typed while hex display is on, after defaults are loaded.
    QTest::keyClicks(page->ValueEdit(), "FF");
    struct SStep {
        bool hex;
        const char* edit;
        const char* rt;
        const char* id;
        const char* range;
    };
    // Each Click toggles hex display, which starts checked, so the first step is decimal and the
    // second hex again. Only the display changes: RT stays "FF", and ID's default 0x3332 reads
    // 13106 in decimal.
    const SStep steps[] = {
        {false, "255", "(255) RT - Retries", "(13106) ID - PAN ID", "RANGE:0-255"},
        {true, "FF", "(FF) RT - Retries", "(3332) ID - PAN ID", "RANGE:0-0XFF"},
    };
    for (const SStep& s : steps) {
        Click("showHexadecimal");
        EXPECT_EQ(config.Model().HexDisplay(), s.hex);
        EXPECT_EQ(page->ValueEdit()->text().toStdString(), s.edit);
        EXPECT_EQ(Label("RT"), s.rt);
        EXPECT_EQ(Label("ID"), s.id);
        EXPECT_NE(HelpText().find(s.range), std::string::npos) << HelpText();
        EXPECT_EQ(Param("RT").currentValue, "FF");
    }
}

struct SStringCase {
    const char* command;
    const char* typed;
    const char* title;
    const char* edit;  // the dialog's text before OK
    const char* value;
    const char* label;
};

void PrintTo(const SStringCase& c, std::ostream* os) {
    *os << c.command << " \"" << c.typed << '"';
}

class SetStringTest : public AdvancedConfigureDlgTest,
                      public ::testing::WithParamInterface<SStringCase> {};

// The dialog's title, its text before OK and the resulting value are all checked. After OK the Set
// button moves beside the now longer label.
TEST_P(SetStringTest, TheDialogsResultBecomesTheValue) {
    const SStringCase& c = GetParam();
    LoadVarro();
    SelectParameter(c.command);
    std::string title;
    std::string edit;
    AnswerSetStringDialog([&](CSetStringDlg* dialog) {
        title = dialog->windowTitle().toStdString();
        dialog->Edit()->setFocus();
        QTest::keyClicks(dialog->Edit(), c.typed);
        edit = dialog->Edit()->toPlainText().toStdString();
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(edit, c.edit);
    EXPECT_EQ(Param(c.command).currentValue, c.value);
    EXPECT_EQ(Param(c.command).valueState, kValueChanged);
    EXPECT_EQ(ItemOf(c.command)->foreground(0).color(), Rgb(kColourOlive));
    EXPECT_EQ(Label(c.command), c.label);
    // The Set button is back beside the longer label.
    EXPECT_TRUE(page->SetButton()->isVisible());
    ExpectBesideItem(page->SetButton(), c.command);
}

// From these cases, the dialog turns typed hex into upper case, and the stored value has an even
// length: "ABC" becomes "0ABC", and the five digits "00ABC" also end as "0ABC".
INSTANTIATE_TEST_SUITE_P(Strings, SetStringTest,
                         ::testing::Values(
                             // Odd hexadecimal lengths are made even.
                             SStringCase{"KY", "abc", "Set Hex String", "ABC", "0ABC",
                                         "(0ABC) KY - AES Encryption Key"},
                             SStringCase{"KY", "00abc", "Set Hex String", "00ABC", "0ABC",
                                         "(0ABC) KY - AES Encryption Key"},
                             // Typed characters that are not hexadecimal never reach the edit.
                             SStringCase{"KY", "12g3", "Set Hex String", "123", "0123",
                                         "(0123) KY - AES Encryption Key"},
                             SStringCase{"NI", "Bench 7", "Set String", "Bench 7", "Bench 7",
                                         "(Bench 7) NI - Node Identifier"}),
                         SPrintedCaseName());

TEST_F(AdvancedConfigureDlgTest, CancelledSetStringLeavesTheValue) {
    LoadVarro();
    SelectParameter("NI");
    // Cancel leaves the value empty and the label without parentheses.
    AnswerSetStringDialog([](CSetStringDlg* dialog) {
        QTest::keyClicks(dialog->Edit(), "x");
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel")),
                          Qt::LeftButton);
    });
    EXPECT_EQ(Param("NI").currentValue, "");
    EXPECT_EQ(Label("NI"), "NI - Node Identifier");
}

// For the Wi-Fi modem, AS gets a Scan button. FN's Set button shows a host message instead of
// opening the set-string dialog.
TEST_F(AdvancedConfigureDlgTest, CommandButtonsOfAWifiModem) {
    Choose("modemList", "TOLLAN WI-FI");
    SelectParameter("AS");
    EXPECT_EQ(page->SetButton()->text().toStdString(), "Scan");
    EXPECT_TRUE(page->SetButton()->isVisible());
    EXPECT_TRUE(page->SetButton()->isEnabled());
    SelectParameter("FN");
    EXPECT_EQ(page->SetButton()->text().toStdString(), "Set");
    ASSERT_TRUE(page->SetButton()->isEnabled());
    QTest::mouseClick(page->SetButton(), Qt::LeftButton);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Function 1");
    EXPECT_EQ(host.Messages()[0].caption, "KORVANE Function");
}

TEST_F(AdvancedConfigureDlgTest, ShowDefaultsAndClearScreen) {
    LoadVarro();
    QTest::mouseClick(Find<QPushButton>("showDefaults"), Qt::LeftButton);
    // After Show Defaults, each writable tree parameter with a default takes it and is drawn
    // olive, as a change not yet written.
    for (const ModemParameter& p : config.Model().Parameters()) {
        if (p.treeItem == kNoTreeItem || p.IsReadOnly() || p.defaultValue.empty())
            continue;
        EXPECT_EQ(p.currentValue, p.defaultValue) << p.command;
        EXPECT_EQ(page->Tree()->Item(p.treeItem)->foreground(0).color(), Rgb(kColourOlive));
    }
    EXPECT_EQ(Label("BD"), "(3) BD - Interface Data Rate");
    ExpectTreeFollowsTheLogic();

    // Clear Screen empties every parameter's value, including those without a tree item.
    QTest::mouseClick(Find<QPushButton>("clearScreen"), Qt::LeftButton);
    for (const ModemParameter& p : config.Model().Parameters())
        EXPECT_EQ(p.currentValue, "") << p.command;
    EXPECT_EQ(Label("BD"), "BD - Interface Data Rate");
    ExpectTreeFollowsTheLogic();
}

// A Read against a modem that never answers: while it runs the buttons and lists are off and
// the status text and progress bar show; at its end the help pane gives the verdict.
TEST_F(AdvancedConfigureDlgTest, ReadShowsItsStateAndVerdict) {
    LoadVarro();
    // A pty whose other end no one reads, so the modem never answers and the Action Required
    // prompt comes up.
    CPtyPair silent;
    radio.SetPortName(silent.SlavePath());
    radio.SetBaudRate(9600);
    radio.SetGuardTimes(100, 100, '+');
    config.SetPromptPollInterval(20);
    bool seen = false;
    // onDispatch runs at each host event dispatch. Once the prompt window is open, it checks the
    // page's running state and then presses close, which ends the Read as a failure.
    host.onDispatch = [&] {
        auto windows = host.Windows();
        if (windows.empty() || !windows.back()->open)
            return;
        seen = true;
        EXPECT_FALSE(Find<QPushButton>("read")->isEnabled());
        EXPECT_FALSE(Find<QPushButton>("clearScreen")->isEnabled());
        EXPECT_FALSE(Find<QComboBox>("modemList")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>("showHexadecimal")->isEnabled());
        EXPECT_TRUE(Find<QLabel>("statusText")->isVisible());
        EXPECT_EQ(Find<QLabel>("statusText")->text().toStdString(), "Entering Command Mode");
        auto* progress = Find<QProgressBar>("progress");
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(progress->maximum(), config.ProgressMaximum());
        EXPECT_EQ(progress->value(), config.ProgressPosition());
        // By the time the prompt shows, the progress bar has moved past 0.
        EXPECT_GT(progress->value(), 0);
        windows.back()->closePressed = true;
    };
    QTest::mouseClick(Find<QPushButton>("read"), Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(HelpText(),
              "Failed to enter command mode\nCheck connections and try again.\n"
              "Read parameters..Failed.");
    EXPECT_TRUE(Find<QPushButton>("read")->isEnabled());
    EXPECT_TRUE(Find<QComboBox>("modemList")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("statusText")->isVisible());
    EXPECT_FALSE(Find<QProgressBar>("progress")->isVisible());
    // A failed Read leaves Write off even though a descriptor is loaded.
    EXPECT_FALSE(Find<QPushButton>("write")->isEnabled());
}

TEST_F(AdvancedConfigureDlgTest, WriteFollowsTheChosenDescriptor) {
    auto* write = Find<QPushButton>("write");
    auto* programRadio = Find<QPushButton>("programRadio");
    // Without a descriptor, Write and Program Radio are off. Choosing a modem turns them on, and
    // MERROW 868 keeps Write on.
    EXPECT_FALSE(write->isEnabled());
    EXPECT_FALSE(programRadio->isEnabled());
    Choose("modemList", "VARRO 2.4");
    EXPECT_TRUE(write->isEnabled());
    EXPECT_TRUE(programRadio->isEnabled());
    Choose("modemList", "MERROW 868");
    EXPECT_TRUE(write->isEnabled());
}

// Every control of the page that an operation turns off.
const char* const kOperationControls[] = {
    "read",
    "write",
    "programRadio",
    "restore",
    "clearScreen",
    "showDefaults",
    "save",
    "load",
    "modemList",
    "functionSetList",
    "versionList",
    "showHexadecimal",
    "alwaysUpdateFirmware",
};

class OperationPageTest : public AdvancedConfigureDlgTest {
  protected:
    // Notes every control that is on at an event dispatch of the operation.
    void NoteEnabledControls() {
        // dispatches lets a test show that the check ran at least once.
        ++dispatches;
        for (const char* name : kOperationControls)
            if (Find<QWidget>(name)->isEnabled())
                enabledDuringOperation.insert(name);
    }
    // A message window (the Action Required prompt of a modem that does not answer) fails the
    // test and is closed.
    void ExpectControlsOffWhileRunning() {
        // Each dispatch records which controls are enabled. FailOnMessageWindows also fails the
        // test on any message window, as described above.
        host.onDispatch = FailOnMessageWindows(host, [this] { NoteEnabledControls(); });
    }

    int dispatches = 0;
    std::set<std::string> enabledDuringOperation;
};

// Restore marks no operation in the logic: while its Action Required prompt waits for the
// user, the page keeps every control off all the same.
TEST_F(OperationPageTest, RestoreKeepsEveryControlOffWhileThePromptWaits) {
    LoadVarro();
    CPtyPair silent;
    radio.SetPortName(silent.SlavePath());
    radio.SetBaudRate(9600);
    radio.SetGuardTimes(100, 100, '+');
    config.SetPromptPollInterval(20);
    bool prompted = false;
    // Controls are noted at every dispatch, including those before the prompt opens. Closing the
    // prompt cancels the Restore.
    host.onDispatch = [&] {
        NoteEnabledControls();
        auto windows = host.Windows();
        if (windows.empty() || !windows.back()->open)
            return;
        prompted = true;
        windows.back()->closePressed = true;
    };
    QTest::mouseClick(Find<QPushButton>("restore"), Qt::LeftButton);
    // onDispatch is cleared so later events in this test are not recorded.
    host.onDispatch = nullptr;

    EXPECT_TRUE(prompted);
    // gtest evaluates the message only when the expectation fails, so begin() is dereferenced only
    // when the set is not empty.
    EXPECT_TRUE(enabledDuringOperation.empty()) << *enabledDuringOperation.begin();
    EXPECT_EQ(HelpText(), "Resetting AT Commands...\nRestore Defaults cancelled by user\n");
    for (const char* name : kOperationControls)
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
}

// The page over a simulated Varro 2.4 with firmware 10A5 on a "sim:" port.
class SimulatedModemPageTest : public OperationPageTest {
  protected:
    static constexpr const char* kModemName = "config-page";

    // The simulated modem takes its parameters from the 10A5 descriptor. It has a 100 ms guard
    // time to match the radio's and no pacing, and it is registered under kModemName. The port
    // name is the sim prefix plus that name. The destructor unregisters the modem.
    SimulatedModemPageTest() {
        SSimConfig simConfig;
        EXPECT_TRUE(LoadDescriptorParams(DemoUpdateFolder() / "varro/varro24_10a5.mxi", simConfig));
        simConfig.guardTimeMs = 100;
        simConfig.pacing = false;
        modem = std::make_shared<CSimModem>(simConfig);
        RegisterSimModem(kModemName, modem);
        radio.SetPortName(std::string(kSimPortPrefix) + kModemName);
        radio.SetBaudRate(9600);
        radio.SetGuardTimes(100, 100, '+');
    }
    ~SimulatedModemPageTest() override { UnregisterSimModem(kModemName); }

    // The ASSERT requires the stored value to equal the keys, so it only fits keys typed in hex
    // display that the model keeps as they are.
    void TypeValue(const std::string& command, const char* keys) {
        SelectParameter(command);
        QTest::keyClicks(page->ValueEdit(), keys);
        ASSERT_EQ(Param(command).currentValue, keys);
    }

    std::shared_ptr<CSimModem> modem;
};

class WriteButtonTest : public SimulatedModemPageTest,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(WriteButtonTest, WritesTheTreeWithEveryControlOffWhileItRuns) {
    LoadVarro();
    TypeValue("ID", "2468");
    TypeValue("RT", "5");
    ExpectControlsOffWhileRunning();
    // The same run is made with Write and with Program Radio.
    QTest::mouseClick(Find<QPushButton>(GetParam()), Qt::LeftButton);
    host.onDispatch = nullptr;

    EXPECT_GT(dispatches, 0);
    EXPECT_TRUE(enabledDuringOperation.empty()) << *enabledDuringOperation.begin();
    EXPECT_EQ(HelpText(),
              "Getting modem type....OK\nModem's firmware not updated\nSetting AT parameters..OK\n"
              "Write Parameters...Complete");
    // "2468" was typed in hex display, so the modem stores 0x2468.
    EXPECT_EQ(*modem->Value(ParamLayer::Stored, "ID"), SParamValue::Number(0x2468));
    EXPECT_EQ(*modem->Value(ParamLayer::Stored, "RT"), SParamValue::Number(5));
    // Written values other than the defaults turn blue.
    EXPECT_EQ(ItemOf("ID")->foreground(0).color(), Rgb(kColourBlue));
    EXPECT_EQ(ItemOf("RT")->foreground(0).color(), Rgb(kColourBlue));
    for (const char* name : {"read", "write", "programRadio", "restore", "save", "load"})
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QLabel>("statusText")->isVisible());
    EXPECT_FALSE(Find<QProgressBar>("progress")->isVisible());
    EXPECT_TRUE(host.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(WriteAndProgramRadio, WriteButtonTest,
                         ::testing::Values("write", "programRadio"), SPrintedCaseName());

// The descriptor has non-AT settings: Restore writes their defaults after the reset.
TEST_F(SimulatedModemPageTest, RestoreReturnsTheModemToItsDefaults) {
    LoadVarro();
    // The stored ID is set to a value other than its default and the modem is reset, so Restore
    // has something to undo. ID must come back as 0x3332.
    ASSERT_TRUE(modem->SetValue(ParamLayer::Stored, "ID", SParamValue::Number(0x1234)));
    modem->Reset();
    ExpectControlsOffWhileRunning();
    QTest::mouseClick(Find<QPushButton>("restore"), Qt::LeftButton);
    host.onDispatch = nullptr;

    EXPECT_GT(dispatches, 0);
    EXPECT_TRUE(enabledDuringOperation.empty()) << *enabledDuringOperation.begin();
    const std::string help = HelpText();
    const std::string verdict =
        "Write Parameters...Complete\nProgrammed Non-AT Settable parameters\n"
        "Restore Defaults..complete\n";
    ASSERT_GE(help.size(), verdict.size()) << help;
    EXPECT_EQ(help.substr(help.size() - verdict.size()), verdict) << help;
    EXPECT_EQ(*modem->Value(ParamLayer::Stored, "ID"), SParamValue::Number(0x3332));
    for (const char* name : kOperationControls)
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled()) << name;
}

// Each value is paired with "command:offset", so comparing two results also checks that the same
// parameters come in the same order.
std::vector<std::pair<std::string, std::string>> Values(const CParameterModel& model) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const ModemParameter& p : model.Parameters())
        values.emplace_back(p.command + ":" + std::to_string(p.offset), p.currentValue);
    return values;
}

TEST_F(AdvancedConfigureDlgTest, SavedAndLoadedThroughTheDialogsGivesTheSameValuesOlive) {
    LoadVarro();
    QTest::mouseClick(Find<QPushButton>("showDefaults"), Qt::LeftButton);
    SelectParameter("RT");
    QTest::keyClicks(page->ValueEdit(), "5");
    const auto saved = Values(config.Model());

    // No suffix typed: the dialog adds ".pro".
    const SFileDialogSeen save =
        AnswerProfileDialog([&] { QTest::mouseClick(Find<QPushButton>("save"), Qt::LeftButton); },
                            QString::fromStdString((home / "bench").string()));
    ASSERT_TRUE(save.shown);
    EXPECT_EQ(save.title.toStdString(), "Save Profile");
    EXPECT_EQ(save.filters, QStringList{QStringLiteral("Profiles (*.pro)")});
    EXPECT_EQ(save.defaultSuffix.toStdString(), "pro");
    EXPECT_TRUE(save.save);
    EXPECT_TRUE(save.nonNative);
    EXPECT_TRUE(save.confirmOverwrite);
    EXPECT_TRUE(save.replaceQuestion.isEmpty());
    const std::string text = home.ReadFile("bench.pro");
    // The file starts with the descriptor's file name, 16 characters, followed by a carriage
    // return: 17 bytes.
    EXPECT_EQ(text.substr(0, 17), "varro24_10a5.mxi\r");
    EXPECT_NE(text.find("[A]RT=5\r\n"), std::string::npos) << text;

    QTest::mouseClick(Find<QPushButton>("clearScreen"), Qt::LeftButton);
    ASSERT_EQ(Param("RT").currentValue, "");
    const SFileDialogSeen load =
        AnswerProfileDialog([&] { QTest::mouseClick(Find<QPushButton>("load"), Qt::LeftButton); },
                            QString::fromStdString((home / "bench.pro").string()));
    ASSERT_TRUE(load.shown);
    EXPECT_EQ(load.title.toStdString(), "Load Profile");
    EXPECT_EQ(load.filters, QStringList{QStringLiteral("Profiles (*.pro)")});
    EXPECT_FALSE(load.save);
    EXPECT_TRUE(load.nonNative);

    // The loaded values equal the saved ones. Every tree parameter with a value is drawn olive, as
    // a change not yet written, and more than 10 of them must have a value.
    EXPECT_EQ(Values(config.Model()), saved);
    int olive = 0;
    for (const ModemParameter& p : config.Model().Parameters()) {
        if (p.treeItem == kNoTreeItem || p.currentValue.empty())
            continue;
        EXPECT_EQ(config.Model().Tree().ColourOf(p.treeItem), kColourOlive) << p.command;
        EXPECT_EQ(page->Tree()->Item(p.treeItem)->foreground(0).color(), Rgb(kColourOlive))
            << p.command;
        ++olive;
    }
    EXPECT_GT(olive, 10);
    EXPECT_EQ(Label("RT"), "(5) RT - Retries");
    ExpectTreeFollowsTheLogic();
    EXPECT_TRUE(Find<QPushButton>("write")->isEnabled());
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(AdvancedConfigureDlgTest, CancelledLoadLeavesTheTree) {
    LoadVarro();
    QTest::mouseClick(Find<QPushButton>("showDefaults"), Qt::LeftButton);
    const auto before = Values(config.Model());
    const SFileDialogSeen load =
        AnswerProfileDialog([&] { QTest::mouseClick(Find<QPushButton>("load"), Qt::LeftButton); },
                            QString(), FileDialogAnswer::Cancel);
    EXPECT_TRUE(load.shown);
    EXPECT_EQ(Values(config.Model()), before);
    EXPECT_TRUE(host.Messages().empty());
}

// Root passes every permission check; this thread gives that up while it lives, so that a
// folder without write permission refuses it as it refuses other users.
class CPermissionChecksObeyed {
  public:
    // capget fills saved_ for this thread. If it fails, nothing is dropped and nothing is
    // restored. Only the first data word holds CAP_DAC_OVERRIDE, and only the effective set loses
    // it. The capability bits are per thread, so other threads keep it.
    CPermissionChecksObeyed() {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~CPermissionChecksObeyed() {
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    CPermissionChecksObeyed(const CPermissionChecksObeyed&) = delete;
    CPermissionChecksObeyed& operator=(const CPermissionChecksObeyed&) = delete;

  private:
    // Version 3 uses two data words. A pid of 0 means the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

TEST_F(AdvancedConfigureDlgTest, SaveIntoAFolderThatCannotBeWrittenShowsTheErrorAndKeepsTheFile) {
    LoadVarro();
    QTest::mouseClick(Find<QPushButton>("showDefaults"), Qt::LeftButton);
    const std::filesystem::path folder = home / "locked";
    std::filesystem::create_directory(folder);
    home.WriteFile("locked/old.pro", "old profile\r\n");
    // 0555 takes write permission from everyone. The probe then shows that creating a file fails
    // even for root, or the test stops.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    SFileDialogSeen save;
    {
        CPermissionChecksObeyed obeyed;
        const int probe = ::open((folder / "probe").c_str(), O_CREAT | O_WRONLY, 0644);
        if (probe >= 0)
            ::close(probe);
        ASSERT_LT(probe, 0) << "the folder can still be written";
        // The dialog picks the existing old.pro and answers its replace question. The save must
        // then fail with EACCES, show one error message and leave the old file as it was.
        save = AnswerProfileDialog(
            [&] { QTest::mouseClick(Find<QPushButton>("save"), Qt::LeftButton); },
            QString::fromStdString((folder / "old.pro").string()));
    }
    // Write permission comes back after the capability is restored at the end of the block.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);

    ASSERT_TRUE(save.shown);
    EXPECT_EQ(save.replaceQuestion.toStdString(),
              "old.pro already exists.\nDo you want to replace it?");
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].caption, "Error");
    EXPECT_EQ(host.Messages()[0].text,
              "Error saving profile\n" + (folder / "old.pro").string() + "\n" +
                  std::error_code(EACCES, std::generic_category()).message());
    EXPECT_EQ(home.ReadFile("locked/old.pro"), "old profile\r\n");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    // Only old.pro is in the folder, so the failed save left no other file behind.
    EXPECT_EQ(files, 1);
}

}  // namespace
