// The "Send Packet" composer windows of the Terminal tab: hexadecimal typing, switching
// modes, paste, sending with the tab's echo, titles with the port, and several windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "TerminalFixture.h"
#include "support/PtyPair.h"
#include "terminal/EditSendData.h"
#include "terminal/RichEditCtrlEx.h"
#include "terminal/SendDataDlg.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalDlg.h"

namespace {

// Clicks the tab's assemblePacket button and checks that the page's composer list grew by exactly
// one, then takes the last entry as the window just opened. It waits until that window is exposed,
// because the key and mouse events the tests send next only reach a shown window.
CSendDataDlg* OpenComposer(CTerminalTab& tab) {
    const std::size_t before = tab.Page().Composers().size();
    QTest::mouseClick(tab.Button("assemblePacket"), Qt::LeftButton);
    EXPECT_EQ(tab.Page().Composers().size(), before + 1);
    CSendDataDlg* composer = tab.Page().Composers().back();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(composer));
    return composer;
}

// findChild searches every descendant, not just direct children, and returns the first one whose
// object name matches; the callers use the result at once.
template <typename T>
T* Child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

QString Count(CSendDataDlg* composer) {
    return Child<QLabel>(composer, "byteCount")->text();
}

// Worked example: typing 414 shows 41 4, with a space after each complete pair. The lone 4 is not
// yet a byte, so the count is 1; the 2 then completes 42, adds the trailing space and makes the
// count 2.
TEST(SendPacket, HexadecimalTypingShowsPairsAndCountsWholeBytes) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    CSendDataDlg* composer = OpenComposer(tab);
    CEditSendData* field = composer->Field();
    QTest::mouseClick(Child<QRadioButton>(composer, "hexMode"), Qt::LeftButton);
    ASSERT_TRUE(field->hexMode());
    QTest::keyClicks(field, QStringLiteral("414"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("41 4"));
    EXPECT_EQ(Count(composer), QStringLiteral("1"));
    QTest::keyClicks(field, QStringLiteral("2"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("41 42 "));
    EXPECT_EQ(Count(composer), QStringLiteral("2"));
    SaveScreenshot(composer, QStringLiteral("send-packet-hex"));

    // Back to text: the pairs become their characters.
    QTest::mouseClick(Child<QRadioButton>(composer, "asciiMode"), Qt::LeftButton);
    // Switching to text turns the pairs 41 and 42 into A and B, and the count stays 2; each letter
    // typed afterwards adds one byte.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("AB"));
    EXPECT_EQ(Count(composer), QStringLiteral("2"));
    QTest::keyClicks(field, QStringLiteral("cd"));
    EXPECT_EQ(Count(composer), QStringLiteral("4"));
    QTest::mouseClick(Child<QPushButton>(composer, "clearButton"), Qt::LeftButton);
    EXPECT_EQ(field->toPlainText(), QString());
    EXPECT_EQ(Count(composer), QStringLiteral("0"));
}

TEST(SendPacket, PacketWithAZeroByteIsSentWholeAndEchoed) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    CSendDataDlg* composer = OpenComposer(tab);
    QTest::mouseClick(Child<QRadioButton>(composer, "hexMode"), Qt::LeftButton);
    QTest::keyClicks(composer->Field(), QStringLiteral("410042"));
    QTest::mouseClick(Child<QPushButton>(composer, "sendDataButton"), Qt::LeftButton);
    // The 0x00 in the middle must not cut the packet short: all three bytes reach the pseudo
    // terminal.
    EXPECT_EQ(pty.Read(4, 1000), (std::vector<std::uint8_t>{0x41, 0x00, 0x42}));
    // With echo on, the text pane shows the zero byte as a dot. The hex pane has no line end,
    // because no 0x0D was sent.
    EXPECT_EQ(tab.Text(), QStringLiteral("A.B"));
    EXPECT_EQ(tab.Hex(), QStringLiteral("41 00 42 "));
    // Sent bytes are blue, unlike the red of received ones. Index 1 of the text pane is the dot,
    // and index 3 of the hex pane is the first digit of 00.
    EXPECT_EQ(ColourAt(tab.Page().TextPane(), 1), QColor(0, 0, 255));
    EXPECT_EQ(ColourAt(tab.Page().HexPane(), 3), QColor(0, 0, 255));
    // The field keeps its packet for sending again.
    EXPECT_EQ(composer->Field()->toPlainText(), QStringLiteral("41 00 42 "));
    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("terminal-packet-echo"));
}

TEST(SendPacket, EchoOffLeavesTheTextPaneAlone) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath(), true);
    CSendDataDlg* composer = OpenComposer(tab);
    QTest::keyClicks(composer->Field(), QStringLiteral("AT"));
    QTest::keyClick(composer->Field(), Qt::Key_Return);
    QTest::mouseClick(Child<QPushButton>(composer, "sendDataButton"), Qt::LeftButton);
    // Return in the composer becomes a 0x0D byte of the packet. With echo off the text pane stays
    // empty, yet the hex pane still shows the bytes, and the 0x0D ends its line.
    EXPECT_EQ(pty.Read(4, 1000), (std::vector<std::uint8_t>{'A', 'T', 0x0D}));
    EXPECT_EQ(tab.Text(), QString());
    EXPECT_EQ(tab.Hex(), QStringLiteral("41 54 0D\n"));
}

TEST(SendPacket, PasteInHexadecimalModeTypesTheClipboard) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    CSendDataDlg* composer = OpenComposer(tab);
    QTest::mouseClick(Child<QRadioButton>(composer, "hexMode"), Qt::LeftButton);
    QTest::keyClicks(composer->Field(), QStringLiteral("7"));
    QApplication::clipboard()->setText(QStringLiteral("  4a 0d\n"));
    QTest::keyClick(composer->Field(), Qt::Key_V, Qt::ControlModifier);
    // The half-typed 7 is not kept: the leading blanks and the newline are dropped, the digits are
    // upper-cased, and the field holds just the clipboard's two pairs.
    EXPECT_EQ(composer->Field()->toPlainText(), QStringLiteral("4A 0D "));
    EXPECT_EQ(Count(composer), QStringLiteral("2"));
}

TEST(SendPacket, WindowsFollowThePortAndCloseOneByOne) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    CSendDataDlg* first = OpenComposer(tab);
    CSendDataDlg* second = OpenComposer(tab);
    const QString title = QStringLiteral("[") + QString::fromStdString(pty.SlavePath()) +
                          QStringLiteral("] Send Packet");
    EXPECT_EQ(first->windowTitle(), title);
    EXPECT_EQ(second->windowTitle(), title);

    // The port button closes the port, which disables the first window and removes the bracketed
    // port prefix from the second's title. A second click reopens the port and brings both back.
    QTest::mouseClick(tab.Button("portButton"), Qt::LeftButton);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Send Packet"));
    QTest::mouseClick(tab.Button("portButton"), Qt::LeftButton);
    EXPECT_TRUE(second->isEnabled());
    EXPECT_EQ(second->windowTitle(), title);

    // Hidden with the tab, shown again with it.
    tab.Harness().Window().Tabs()->setCurrentIndex(kTabPcSettings);
    EXPECT_FALSE(first->isVisible());
    tab.Harness().Window().Tabs()->setCurrentIndex(kTabTerminal);
    EXPECT_TRUE(first->isVisible());

    // Closing the first window removes only it from the page's list, leaving the second window as
    // the only entry.
    QTest::mouseClick(Child<QPushButton>(first, "closeButton"), Qt::LeftButton);
    ASSERT_EQ(tab.Page().Composers().size(), 1u);
    EXPECT_EQ(tab.Page().Composers().front(), second);
}

}  // namespace
