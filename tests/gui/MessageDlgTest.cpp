// Message window: title, text, buttons, their flags and the half-height window.
#include "app/MessageDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Looks up a button by object name and returns null if it is absent.
QPushButton* Button(const CMessageDlg& dlg, const char* name) {
    return dlg.findChild<QPushButton*>(QString::fromLatin1(name));
}

}  // namespace

TEST(MessageDlg, StartsAsAnInfoWindowWithRetryAndCancel) {
    CMessageDlg dlg;
    dlg.show();
    // Waiting for the window to be exposed makes the isVisible checks meaningful, since no child
    // counts as visible before its window is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), "Info");
    EXPECT_EQ(dlg.Title(), "Info");
    EXPECT_FALSE(dlg.isModal());
    ASSERT_NE(Button(dlg, "retry"), nullptr);
    ASSERT_NE(Button(dlg, "cancel"), nullptr);
    EXPECT_EQ(Button(dlg, "retry")->text(), "Retry");
    EXPECT_EQ(Button(dlg, "cancel")->text(), "Cancel");
    EXPECT_TRUE(Button(dlg, "retry")->isVisible());
    EXPECT_TRUE(Button(dlg, "cancel")->isVisible());
    // The flags are public fields; they are read directly here and through the RetryPressed and
    // ClosePressed accessors in the next test.
    EXPECT_FALSE(dlg.retryPressed);
    EXPECT_FALSE(dlg.closePressed);
}

TEST(MessageDlg, ButtonsSetTheFlags) {
    CMessageDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    QTest::mouseClick(Button(dlg, "retry"), Qt::LeftButton);
    EXPECT_TRUE(dlg.retryPressed);
    EXPECT_TRUE(dlg.RetryPressed());
    EXPECT_FALSE(dlg.closePressed);
    EXPECT_TRUE(dlg.isVisible());  // Retry leaves the window open
    // ClearRetry resets only the retry flag, so after the Cancel that follows, only closePressed
    // is set.
    dlg.ClearRetry();
    EXPECT_FALSE(dlg.retryPressed);

    QTest::mouseClick(Button(dlg, "cancel"), Qt::LeftButton);
    EXPECT_TRUE(dlg.closePressed);
    EXPECT_TRUE(dlg.ClosePressed());
    EXPECT_FALSE(dlg.retryPressed);
    EXPECT_FALSE(dlg.isVisible());  // Cancel hides it
    dlg.ClearClose();
    EXPECT_FALSE(dlg.closePressed);
}

TEST(MessageDlg, ClosingTheWindowCountsAsCancel) {
    CMessageDlg byClose;
    byClose.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&byClose));
    // Closing the window and pressing Escape both set closePressed, just as the Cancel button
    // does.
    byClose.close();
    EXPECT_TRUE(byClose.closePressed);

    CMessageDlg byEscape;
    byEscape.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&byEscape));
    QTest::keyClick(&byEscape, Qt::Key_Escape);
    EXPECT_TRUE(byEscape.closePressed);
    EXPECT_FALSE(byEscape.isVisible());
}

TEST(MessageDlg, TextTitleAndButtonsAsTheOwnerSetsThem) {
    CMessageDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.SetTitle("Com test / Query Modem");
    // Appending to Title() shows that Title returns the title last set, so an owner can add the
    // port name to it.
    dlg.SetTitle(dlg.Title() + "  [/dev/ttyUSB0]");
    EXPECT_EQ(dlg.windowTitle(), "Com test / Query Modem  [/dev/ttyUSB0]");

    // Each pair is the text set and the text the label shows: CR LF becomes LF, "&&" becomes "&",
    // and a lone "&" is dropped, while Text() still returns the input unchanged.
    const std::pair<const char*, const char*> texts[] = {
        {"Communicating with modem...Please wait ", "Communicating with modem...Please wait "},
        {"Line 1\r\nLine 2\r\n", "Line 1\nLine 2\n"},
        {"2.Press && hold Config Switch", "2.Press & hold Config Switch"},
        {"&Shortcut mark", "Shortcut mark"},
    };
    auto* label = dlg.findChild<QLabel*>(QStringLiteral("messageText"));
    ASSERT_NE(label, nullptr);
    for (auto [text, shown] : texts) {
        dlg.SetText(text);
        EXPECT_EQ(dlg.Text(), text);
        EXPECT_EQ(label->text(), QString::fromLatin1(shown));
    }

    dlg.SetCancelText("OK");
    EXPECT_EQ(Button(dlg, "cancel")->text(), "OK");
    dlg.ShowRetry(false);
    EXPECT_FALSE(Button(dlg, "retry")->isVisible());
    dlg.ShowCancel(false);
    EXPECT_FALSE(Button(dlg, "cancel")->isVisible());
    dlg.ShowRetry(true);
    dlg.ShowCancel(true);
    EXPECT_TRUE(Button(dlg, "retry")->isVisible());
    EXPECT_TRUE(Button(dlg, "cancel")->isVisible());
}

TEST(MessageDlg, HalfHeightUnlessFullSize) {
    // The constructor flag picks the height: full is kFullHeight, and half is kFullHeight / 2 with
    // integer division; both have the same width.
    CMessageDlg half(false);
    CMessageDlg full(true);
    half.show();
    full.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&half));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&full));
    EXPECT_EQ(full.height(), CMessageDlg::kFullHeight);
    EXPECT_EQ(half.height(), CMessageDlg::kFullHeight / 2);
    EXPECT_EQ(half.width(), full.width());
    // The text and the buttons stay inside the smaller window.
    for (const char* name : {"retry", "cancel"})
        EXPECT_LE(Button(half, name)->geometry().bottom(), half.height()) << name;
}
