// The set-string dialog: title and case by kind, the OK rule after every change, the
// hexadecimal filter for typed and pasted text, Clear, and the value OK hands back.
#include "config/SetStringDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

#include "support/CaseName.h"
#include "widgets/EditHex.h"

namespace {

// One row of the table: spec and current go to CSetStringEntry, typed is appended at the end of
// the edit, and text, ok and result are what the edit, the OK button and Result() must then show.
struct SDialogCase {
    const char* spec;
    const char* current;
    const char* typed;
    const char* text;  // the edit afterwards
    bool ok;
    const char* result;
};

// gtest finds this PrintTo by argument-dependent lookup. It prints a failing case as its spec,
// current value and typed keys.
void PrintTo(const SDialogCase& c, std::ostream* os) {
    *os << c.spec << " \"" << c.current << "\" + \"" << c.typed << '"';
}

class SetStringDlgTest : public ::testing::TestWithParam<SDialogCase> {};

TEST_P(SetStringDlgTest, OkFollowsTheTextAfterEveryChange) {
    const SDialogCase& c = GetParam();
    CSetStringDlg dialog(CSetStringEntry(c.spec, c.current));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.Edit()->toPlainText().toStdString(), c.current);
    dialog.Edit()->setFocus();
    // Moving to the end first makes the typed keys append to the current value, as the row where
    // 0A plus bc gives 0ABC shows.
    dialog.Edit()->moveCursor(QTextCursor::End);
    QTest::keyClicks(dialog.Edit(), c.typed);
    EXPECT_EQ(dialog.Edit()->toPlainText().toStdString(), c.text);
    EXPECT_EQ(dialog.OkButton()->isEnabled(), c.ok);
    // Result() is read even when OK is off, so a rejected text is still handed back as typed, as
    // the A and AUTOS rows show.
    EXPECT_EQ(dialog.Result(), c.result);
}

// The hexadecimal rows show the filter and the padding. In 1f2x the x is dropped and the letters
// are upper-cased, giving 1F2, and Result() pads the odd count of digits with a leading 0 to 01F2.
// Likewise 12345 gives 012345 while OK stays off.
INSTANTIATE_TEST_SUITE_P(Specs, SetStringDlgTest,
                         ::testing::Values(
                             // An empty text always enables OK (the value is then cleared).
                             SDialogCase{"S;1;20;ASCII;", "", "", "", true, ""},
                             SDialogCase{"S;1;20;ASCII;", "", "Bench", "Bench", true, "Bench"},
                             SDialogCase{"S;2;3;ASCII;AUTO", "", "A", "A", false, "A"},
                             SDialogCase{"S;2;3;ASCII;AUTO", "", "AUTO", "AUTO", true, "AUTO"},
                             SDialogCase{"S;2;3;ASCII;AUTO", "", "AUTOS", "AUTOS", false, "AUTOS"},
                             SDialogCase{"S;0;32;HEX;", "", "1f2x", "1F2", true, "01F2"},
                             SDialogCase{"S;0;32;HEX;", "0A", "bc", "0ABC", true, "0ABC"},
                             SDialogCase{"S;0;4;HEX;", "", "12345", "12345", false, "012345"}),
                         SPrintedCaseName());

// These dialogs are never shown; the title, the case mode and the button captions are already set
// by the constructor.
TEST(SetStringDlg, TitlesAndCaseByKind) {
    CSetStringDlg hex(CSetStringEntry("S;0;32;HEX;", ""));
    EXPECT_EQ(hex.windowTitle().toStdString(), "Set Hex String");
    EXPECT_TRUE(hex.Edit()->UpperCase());
    CSetStringDlg text(CSetStringEntry("S;0;20;ASCII;", "Bench"));
    EXPECT_EQ(text.windowTitle().toStdString(), "Set String");
    EXPECT_FALSE(text.Edit()->UpperCase());
    EXPECT_EQ(text.findChild<QPushButton*>(QStringLiteral("cancel"))->text().toStdString(),
              "Cancel");
    EXPECT_EQ(text.ClearButton()->text().toStdString(), "Clear");
    EXPECT_EQ(text.OkButton()->text().toStdString(), "OK");
}

// Paste is let through whole; a character that is not hexadecimal then turns OK off, and
// Clear turns it on again.
TEST(SetStringDlg, PastedTextIsTestedWholeAndClearEmpties) {
    CSetStringDlg dialog(CSetStringEntry("S;0;32;HEX;", ""));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::clipboard()->setText(QStringLiteral("12zz"));
    dialog.Edit()->setFocus();
    dialog.Edit()->paste();
    // Pasted letters are upper-cased like typed ones but not filtered, so the two z characters
    // stay in as Z.
    EXPECT_EQ(dialog.Edit()->toPlainText().toStdString(), "12ZZ");
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QTest::mouseClick(dialog.ClearButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.Edit()->toPlainText().toStdString(), "");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Enter presses OK.
    QTest::keyClicks(dialog.Edit(), "ab");
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Clear left the edit empty, so the ab typed afterwards is the whole value, and it comes back
    // upper-cased.
    EXPECT_EQ(dialog.Result(), "AB");
}

}  // namespace
