// The Terminal tab in the real main window: what the panes show, typing, the counter, the
// port's life with the tab, the modem lines and the flood that must not freeze the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "MainWindowHarness.h"
#include "TerminalFixture.h"
#include "serial/SerialDevice.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"
#include "support/PtyPair.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"
#include "terminal/RichEditCtrlEx.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalDlg.h"

namespace {

using namespace std::chrono_literals;

// Of 00 7F 80 0D, the text pane shows 00 and 80 as dots, 7F as itself and 0D as a line end. The
// hex pane puts a space after each pair but ends the line after 0D. Received bytes are red, and
// the last 11 characters of the status line are the counter.
TEST(TerminalTab, ShowsReceivedBytesByTheDisplayRulesOfEachPane) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    pty.Write(std::vector<std::uint8_t>{0x00, 0x7F, 0x80, 0x0D});
    ASSERT_TRUE(tab.WaitForCount(4));
    EXPECT_EQ(tab.Text(), QString::fromLatin1(".\x7F.\n"));
    EXPECT_EQ(tab.Hex(), QStringLiteral("00 7F 80 0D\n"));
    EXPECT_EQ(ColourAt(tab.Page().TextPane(), 0), QColor(255, 0, 0));
    EXPECT_EQ(ColourAt(tab.Page().HexPane(), 0), QColor(255, 0, 0));
    EXPECT_EQ(tab.StatusLine().right(11), QStringLiteral("Rx: 4 bytes"));
    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("terminal-received"));
}

TEST(TerminalTab, HexadecimalDigitPairsAreSentAsOneByte) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    // One digit is only half a byte: the terminal holds it, and nothing reaches the pseudo
    // terminal yet.
    QTest::keyClick(tab.Page().HexPane(), Qt::Key_A);
    EXPECT_TRUE(tab.Terminal().HexHalfTyped());
    EXPECT_TRUE(pty.Read(1, 200).empty()) << "half a byte went out";
    // The second digit completes 0xA1, which goes out as one byte. It is echoed in blue, as A1 and
    // a space in the hex pane and as a dot in the text pane.
    QTest::keyClick(tab.Page().HexPane(), Qt::Key_1);
    EXPECT_EQ(pty.Read(2, 1000), std::vector<std::uint8_t>{0xA1});
    EXPECT_EQ(tab.Hex(), QStringLiteral("A1 "));
    EXPECT_EQ(tab.Text(), QStringLiteral("."));
    EXPECT_EQ(ColourAt(tab.Page().HexPane(), 0), QColor(0, 0, 255));
    // Only digits count; a carriage return byte ends the hexadecimal line.
    QTest::keyClicks(tab.Page().HexPane(), QStringLiteral("x0g d"));
    // Of x0g d, only 0 and d are digits. Together they make 0x0D, which is sent and ends the
    // hexadecimal line.
    EXPECT_EQ(pty.Read(2, 1000), std::vector<std::uint8_t>{0x0D});
    EXPECT_EQ(tab.Hex(), QStringLiteral("A1 0D\n"));
}

// name becomes the test's suffix through the instantiation's name generator, echoOff is passed to
// the tab, and text is what the text pane must show afterwards.
struct SEchoCase {
    const char* name;
    bool echoOff;
    const char* text;
};

class TerminalEcho : public ::testing::TestWithParam<SEchoCase> {};

TEST_P(TerminalEcho, TypedCharactersGoOutAndAreEchoedUnlessEchoIsOff) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath(), GetParam().echoOff);
    QTest::keyClicks(tab.Page().TextPane(), QStringLiteral("hi"));
    QTest::keyClick(tab.Page().TextPane(), Qt::Key_Return);
    // Ignored: Backspace, Tab, Escape and the edit commands.
    QTest::keyClick(tab.Page().TextPane(), Qt::Key_Backspace);
    QTest::keyClick(tab.Page().TextPane(), Qt::Key_Tab);
    QTest::keyClick(tab.Page().TextPane(), Qt::Key_Escape);
    QTest::keyClick(tab.Page().TextPane(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(tab.Page().TextPane(), Qt::Key_Z, Qt::ControlModifier);
    // Return goes out as 0x0D, and none of the ignored keys adds a byte.
    EXPECT_EQ(pty.Read(4, 1000), (std::vector<std::uint8_t>{'h', 'i', 0x0D}));
    EXPECT_EQ(tab.Text(), QString::fromLatin1(GetParam().text));
    // Echo only affects the text pane; the hex pane shows the sent bytes in both cases.
    EXPECT_EQ(tab.Hex(), QStringLiteral("68 69 0D\n"));
}

INSTANTIATE_TEST_SUITE_P(Echo, TerminalEcho,
                         ::testing::Values(SEchoCase{"EchoOn", false, "hi\n"},
                                           SEchoCase{"EchoOff", true, ""}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TerminalTab, ClearScreenRestartsTheCounterWhileDataArrives) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    // The writer sends 256-byte chunks of x until cleared is set, then 40 more chunks and the 5
    // bytes of \rEND\r. cleared is atomic because the writer thread polls it, while total is read
    // only after the join.
    std::atomic<bool> cleared{false};
    constexpr std::size_t kChunk = 256;
    constexpr int kAfter = 40;
    std::size_t total = 0;
    std::thread writer([&] {
        const std::vector<std::uint8_t> chunk(kChunk, 'x');
        while (!cleared) {
            pty.Write(chunk);
            total += kChunk;
        }
        for (int i = 0; i < kAfter; ++i) {
            pty.Write(chunk);
            total += kChunk;
        }
        pty.Write(std::string("\rEND\r"));
        total += 5;
    });
    const bool flowing = tab.WaitFor([&] { return tab.Terminal().RxCount() > 0; }, "data");
    // cleared is set only after the click, so at least 40 × 256 + 5 = 10245 bytes are written
    // after the Clear.
    QTest::mouseClick(tab.Button("clearScreen"), Qt::LeftButton);
    cleared = true;
    const bool ended =
        tab.WaitFor([&] { return tab.Text().endsWith(QStringLiteral("END\n")); }, "the end marker");
    writer.join();
    ASSERT_TRUE(flowing && ended);
    const int count = tab.Terminal().RxCount();
    // The lower bound covers what was written after the Clear. A count below total shows that
    // bytes from before the Clear were dropped from the counter.
    EXPECT_GE(count, static_cast<int>(kAfter * kChunk + 5));
    EXPECT_LT(count, static_cast<int>(total));
    // The panes show exactly what was counted since the Clear.
    EXPECT_EQ(tab.Hex().count(QLatin1Char(' ')) + tab.Hex().count(QStringLiteral("0D\n")), count);
    EXPECT_TRUE(tab.StatusLine().endsWith(QStringLiteral("Rx: %1 bytes").arg(count)));
}

TEST(TerminalTab, LeavingTheTabClosesThePortAndComingBackGoesOnCounting) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    pty.Write(std::string("abc"));
    ASSERT_TRUE(tab.WaitForCount(3));
    // Leaving the tab closes the port for both the terminal and the logic's Radio(). On return,
    // the counter is kept and the new bytes are added to the old text.
    tab.Harness().Window().Tabs()->setCurrentIndex(kTabPcSettings);
    EXPECT_FALSE(tab.Terminal().PortOpen());
    EXPECT_FALSE(tab.Harness().Logic().Radio().IsOpen());
    tab.Harness().Window().Tabs()->setCurrentIndex(kTabTerminal);
    ASSERT_TRUE(tab.Terminal().PortOpen());
    EXPECT_TRUE(tab.StatusLine().endsWith(QStringLiteral("Rx: 3 bytes")));
    pty.Write(std::string("de"));
    ASSERT_TRUE(tab.WaitForCount(5));
    EXPECT_EQ(tab.Text(), QStringLiteral("abcde"));
    EXPECT_TRUE(tab.StatusLine().endsWith(QStringLiteral("Rx: 5 bytes")));
}

// An adapter unplugged and plugged in again: the tab says so, waits without a message box,
// opens the same stable path again when a device is back behind it, and counts on.
TEST(TerminalTab, DeviceThatGoesAwayIsOpenedAgainWhenItComesBack) {
    CTempFolder folder;
    // The tab is given the link, not the pty path, so a new pty behind the same link is the same
    // port to it.
    const std::filesystem::path link = folder / "usb-Quorvex_JIG-U_A1-if00-port0";
    auto first = std::make_unique<CPtyPair>();
    std::filesystem::create_symlink(first->SlavePath(), link);
    CTerminalTab tab(link.string());
    first->Write(std::string("abc"));
    ASSERT_TRUE(tab.WaitForCount(3));

    // Closing the master and removing the link make the device disappear from under the open port.
    first->CloseMaster();
    std::filesystem::remove(link);
    ASSERT_TRUE(tab.WaitFor([&] { return tab.Terminal().WaitingForDevice(); },
                            "the tab to notice the device went away"));
    EXPECT_FALSE(tab.Terminal().PortOpen());
    EXPECT_TRUE(tab.Text().contains(QStringLiteral("went away")));
    // Looked for while it is missing: nothing opens and nothing asks.
    EXPECT_FALSE(tab.Terminal().RetryDevice());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    CPtyPair second;
    // The test makes no call to open the port: the tab reopens it by itself once the link resolves
    // again, and the counter goes on from 3.
    std::filesystem::create_symlink(second.SlavePath(), link);
    ASSERT_TRUE(tab.WaitFor([&] { return tab.Terminal().PortOpen(); },
                            "the port to open again on the new device"));
    EXPECT_TRUE(tab.Text().contains(QStringLiteral("is back")));
    second.Write(std::string("de"));
    ASSERT_TRUE(tab.WaitForCount(5));
    EXPECT_TRUE(tab.StatusLine().endsWith(QStringLiteral("Rx: 5 bytes")));
}

TEST(TerminalTab, PortThatCannotBeOpenedSaysSoUntilItOpens) {
    const std::string name = "term-later";
    // No modem is registered under this name yet, so opening fails. The error text appears in red,
    // both panes are disabled and the button offers to open the port.
    CTerminalTab tab("sim:" + name);
    EXPECT_EQ(tab.Text(), QString::fromLatin1(kOpenErrorText));
    EXPECT_EQ(ColourAt(tab.Page().TextPane(), 0), QColor(255, 0, 0));
    EXPECT_FALSE(tab.Page().TextPane()->isEnabled());
    EXPECT_FALSE(tab.Page().HexPane()->isEnabled());
    EXPECT_EQ(tab.Button("portButton")->text(), QStringLiteral("Open Com Port"));
    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("terminal-open-error"));

    SSimConfig config;
    config.pacing = false;
    auto modem = std::make_shared<CSimModem>(config);
    CSimModemRegistration registration(name, modem);
    // Once the registration exists, the port button opens the port and the error text is cleared.
    QTest::mouseClick(tab.Button("portButton"), Qt::LeftButton);
    EXPECT_TRUE(tab.Terminal().PortOpen());
    EXPECT_EQ(tab.Text(), QString());
    EXPECT_TRUE(tab.Page().TextPane()->isEnabled());
    EXPECT_EQ(tab.Button("portButton")->text(), QStringLiteral("Close Com Port"));
    // The registration is declared after the tab, so it is destroyed first; leaving the tab here
    // closes the port before the modem is unregistered.
    tab.Harness().Window().Tabs()->setCurrentIndex(kTabPcSettings);
}

TEST(TerminalTab, LampsFollowTheModemLinesAndTheBoxesDriveThem) {
    const std::string name = "term-lines";
    SSimConfig config;
    config.pacing = false;
    auto modem = std::make_shared<CSimModem>(config);
    modem->SetLineModel(SimLineModel::NullModem);
    // Registering before the tab is built lets the port open as soon as the Terminal tab is shown.
    CSimModemRegistration registration(name, modem);
    CTerminalTab tab("sim:" + name);
    ASSERT_TRUE(tab.Terminal().PortOpen());
    // RTS and DTR start asserted, so all three lamps are lit through the null modem.
    EXPECT_TRUE(tab.Box("rtsBox")->isChecked());
    EXPECT_TRUE(tab.Box("dtrBox")->isChecked());
    ASSERT_TRUE(tab.WaitForLamps(true, true, true));

    // Through the null modem: RTS drives CTS, DTR drives DSR and CD.
    tab.Click(tab.Box("rtsBox"));
    ASSERT_TRUE(tab.WaitForLamps(false, true, true));
    tab.Click(tab.Box("dtrBox"));
    ASSERT_TRUE(tab.WaitForLamps(false, false, false));
    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("terminal-lines-low"));
    tab.Click(tab.Box("rtsBox"));
    ASSERT_TRUE(tab.WaitForLamps(true, false, false));

    // Lines the modem sets by itself.
    modem->SetManualLines(kStatusDsr | kStatusCd);
    // Lines set by the modem replace those derived through the null modem, so CTS goes off
    // although RTS is on.
    ASSERT_TRUE(tab.WaitForLamps(false, true, true));
    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("terminal-lines"));

    tab.Click(tab.Box("breakBox"));
    EXPECT_TRUE(modem->BreakActive());
    tab.Click(tab.Box("breakBox"));
    EXPECT_FALSE(modem->BreakActive());
    tab.Page().findChild<QLineEdit*>(QStringLiteral("breakMs"))->setText(QStringLiteral("60"));
    // The timed break turns on and off again by itself, so it is already off when the click
    // returns.
    QTest::mouseClick(tab.Button("breakButton"), Qt::LeftButton);
    EXPECT_FALSE(modem->BreakActive());

    // Each LineChanged event becomes its detail, plus a space and its text when it has one. The
    // expected entries are compared by prefix, in order.
    std::vector<std::string> lines;
    for (const SSimEvent& event : modem->Record().Events())
        if (event.kind == SimEventKind::LineChanged)
            lines.push_back(event.detail + (event.text.empty() ? "" : " " + event.text));
    const std::vector<std::string> expected{"RTS off",         "DTR off",  "RTS on",
                                            "lines set to A0", "break on", "break off"};
    // At least two more entries follow the six expected ones, and the last two are the timed
    // break. The number after "break off " must be at least the 60 typed into breakMs.
    ASSERT_GE(lines.size(), expected.size() + 2);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
    EXPECT_EQ(lines[lines.size() - 2], "break on");
    const std::string last = lines.back();
    ASSERT_EQ(last.substr(0, 10), "break off ");
    EXPECT_GE(std::stoi(last.substr(10)), 60);
}

TEST(TerminalTab, PseudoTerminalHasNoLinesAndTheLampsStayGrey) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    for (const char* lamp : {"ctsLamp", "dsrLamp", "cdLamp"})
        EXPECT_FALSE(tab.Lamp(lamp)) << lamp;
}

TEST(TerminalTab, FileIsWrittenWholeWithoutEcho) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    CTempFolder folder;
    // Each byte is i × 13 kept to its low eight bits, so i = 20 gives 260, which becomes 4. Since
    // 13 and 256 share no factor, the file holds every byte value.
    std::vector<std::uint8_t> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 13);
    {
        // The block closes both streams, so the data is on disk, and empty.bin exists with no
        // bytes, before SendFile reads either file.
        std::ofstream out(folder / "data.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
        std::ofstream empty(folder / "empty.bin");
    }
    EXPECT_TRUE(tab.Terminal().SendFile((folder / "data.bin").string()));
    // Exactly the file's bytes arrive, nothing follows, and neither pane echoes them.
    EXPECT_EQ(pty.Read(data.size(), 5000), data);
    EXPECT_TRUE(pty.Read(1, 200).empty());
    EXPECT_EQ(tab.Text(), QString());
    EXPECT_EQ(tab.Hex(), QString());

    CScriptedHost host;
    // The scripted host captures message boxes, so refusing the empty file is checked as one
    // message with its text and caption, and nothing is written.
    CHostScope scope(host);
    EXPECT_FALSE(tab.Terminal().SendFile((folder / "empty.bin").string()));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "You have selected an empty file");
    EXPECT_EQ(host.Messages()[0].caption, "Empty File");
    EXPECT_TRUE(pty.Read(1, 200).empty());
}

TEST(TerminalTab, PanesScrollTogether) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "line\r";
    // 200 lines of line plus 0x0D make 1000 bytes. A top block past 150 shows that both panes
    // followed the text to its end.
    pty.Write(lines);
    ASSERT_TRUE(tab.WaitForCount(static_cast<int>(lines.size())));
    CRichEditCtrlEx* text = tab.Page().TextPane();
    CRichEditCtrlEx* hex = tab.Page().HexPane();
    const int end = hex->TopBlock();
    EXPECT_GT(end, 150);
    EXPECT_EQ(text->TopBlock(), end);
    // Three notches up on the hexadecimal pane: both panes show three lines earlier.
    QWheelEvent wheel(QPointF(10, 10), hex->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle delta of 360 is three notches of 120 each. The event goes to the viewport, because
    // a scroll area takes its wheel events there.
    QApplication::sendEvent(hex->viewport(), &wheel);
    EXPECT_EQ(hex->TopBlock(), end - 3);
    EXPECT_EQ(text->TopBlock(), end - 3);
}

TEST(TerminalTab, FloodIsCountedWhileTheWindowKeepsAnswering) {
    CPtyPair pty;
    CTerminalTab tab(pty.SlavePath());
    // The data is 4 MiB of lines, each of 15 letters from a to o ended by 0x0D. Because 4 MiB
    // divides by 16, the data ends with a complete line.
    constexpr int kTotal = 4 * 1024 * 1024;
    std::vector<std::uint8_t> data(kTotal);
    for (int i = 0; i < kTotal; ++i)
        data[static_cast<std::size_t>(i)] =
            i % 16 == 15 ? 0x0D : static_cast<std::uint8_t>('a' + i % 16);
    // Ticks of a timer on the window's thread while the flood arrives or is being drawn.
    int ticksDuringFlood = 0;
    QTimer timer;
    // A tick counts only while bytes are still arriving or still waiting to be drawn. At least
    // three such ticks show that the event loop kept running during the flood.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const int count = tab.Terminal().RxCount();
        if (count > 0 && (count < kTotal || tab.Terminal().PendingBytes() > 0))
            ++ticksDuringFlood;
    });
    timer.start(5);
    std::thread writer([&] { pty.Write(data); });
    // Counting the bytes gets up to 60 s; drawing what is still pending then gets a separate limit
    // of 100 s.
    const bool counted =
        tab.WaitFor([&] { return tab.Terminal().RxCount() == kTotal; }, "4 MiB counted", 60000);
    writer.join();
    ASSERT_TRUE(counted) << tab.Terminal().RxCount();
    ASSERT_TRUE(
        tab.WaitFor([&] { return tab.Terminal().PendingBytes() == 0; }, "all shown", 100000));
    timer.stop();
    EXPECT_GE(ticksDuringFlood, 3);
    QApplication::processEvents();
    // The panes keep no more than kMaxLines blocks, however long the flood is.
    EXPECT_LE(tab.Page().TextPane()->blockCount(), CRichEditCtrlEx::kMaxLines);
    EXPECT_LE(tab.Page().HexPane()->blockCount(), CRichEditCtrlEx::kMaxLines);
    // The last block is the empty one after the final line end, so the block before it is the last
    // full line: a to o, then 0D.
    EXPECT_EQ(tab.Page().HexPane()->document()->lastBlock().previous().text(),
              QStringLiteral("61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 0D"));
    EXPECT_TRUE(tab.StatusLine().endsWith(QStringLiteral("Rx: %1 bytes").arg(kTotal)));
}

}  // namespace
