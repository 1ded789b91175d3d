// The XModem Transfer window on the Terminal tab: a file sent to lrzsz's rx on the far end
// of a pseudo-terminal, and to a scripted receiver for the protocol's turns (block layout,
// NAK, no CRC request, no proper answer), raw mode and an empty file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "TerminalFixture.h"
#include "firmware/Crc16.h"
#include "firmware/FileTx.h"
#include "support/ChildProcess.h"
#include "support/PtyPair.h"
#include "support/RunProcess.h"
#include "support/TempFolder.h"
#include "terminal/Terminal.h"
#include "terminal/TerminalDlg.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The XModem control bytes: block header, end of transmission, acknowledge and negative
// acknowledge.
constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;

// Byte i is (i * 7 + 3) mod 256. For example, bytes 0, 1 and 37 are 3, 10 and 6. Neighbouring
// bytes always differ, so a shifted or repeated block shows up.
Bytes FileBytes(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return data;
}

// Binary mode writes the bytes unchanged. Write errors are not checked.
fs::path WriteFile(const CTempFolder& folder, const char* name, const Bytes& data) {
    const fs::path path = folder / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    return path;
}

// A missing file reads as empty Bytes.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records the message boxes that come up and answers them with OK.
class CMessageBoxes {
  public:
    // Every 10 ms it records "title: text" of the active modal box and clicks the box's first
    // button. Boxes with no buttons are skipped. An object must exist before the action that
    // raises the boxes.
    CMessageBoxes() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                box && !box->buttons().isEmpty()) {
                seen.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
                box->buttons().constFirst()->click();
            }
        });
        poll_.start(10);
    }
    std::vector<std::string> seen;

  private:
    QTimer poll_;
};

// The XModem window opened from the Terminal menu, with a file, a block size and a type.
CFileTx* OpenXmodem(CTerminalTab& tab, const fs::path& file, int blockSize, const char* type) {
    // Takes the first menu of the bar, which is the Terminal menu on the Terminal tab. If several
    // actions are named "XModem...", the last one wins.
    QMenu* menu = tab.Harness().Window().MenuBar()->actions().constFirst()->menu();
    QAction* command = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("XModem..."))
            command = action;
    EXPECT_NE(command, nullptr);
    if (command)
        command->trigger();
    CFileTx* window = tab.Page().FileTx();
    EXPECT_NE(window, nullptr);
    if (!window)
        return nullptr;
    EXPECT_TRUE(window->isVisible());
    window->SetFile(QString::fromStdString(file.string()));
    window->findChild<QLineEdit*>(QStringLiteral("txDataSize"))
        ->setText(QString::number(blockSize));
    auto* types = window->findChild<QComboBox*>(QStringLiteral("txType"));
    // findText gives -1 for an unknown type, and index -1 leaves no type selected.
    types->setCurrentIndex(types->findText(QString::fromLatin1(type)));
    return window;
}

// Presses "Send"; the transfer runs inside the click, and started() runs once it waits.
void Send(CFileTx* window, const std::function<void()>& started = {}) {
    // The single shot is queued before the click. It runs once the transfer spins its own event
    // loop, which is while it waits for the receiver.
    if (started)
        QTimer::singleShot(0, started);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("sendButton")),
                      Qt::LeftButton);
}

// The receiver's side on the pty master: reads whole blocks and answers as scripted.
class CScriptedReceiver {
  public:
    explicit CScriptedReceiver(CPtyPair& pty) : pty_(pty) {}
    // Sends the bytes, then reads one block of the size (or an EOT) arriving within waitMs.
    Bytes Answer(const Bytes& reply, int blockSize, int waitMs = 15000) {
        pty_.Write(reply);
        Bytes block = pty_.Read(1, waitMs);
        if (block.empty() || block[0] != kSoh)
            return block;
        // A short read within 5000 ms returns fewer bytes, so the block then fails to match.
        Bytes rest = pty_.Read(static_cast<std::size_t>(blockSize) + 4, 5000);
        block.insert(block.end(), rest.begin(), rest.end());
        return block;
    }

  private:
    CPtyPair& pty_;
};

// The data is padded with 0xFF past the end of the file. The CRC covers only the data and is
// stored high byte first. For example, block 3 of the 130-byte file holds bytes 128 and 129
// followed by 62 bytes of 0xFF.
Bytes ExpectedBlock(std::uint8_t number, const Bytes& data, std::size_t from, int size) {
    Bytes block{kSoh, number, static_cast<std::uint8_t>(~number)};
    for (int i = 0; i < size; ++i) {
        const std::size_t at = from + static_cast<std::size_t>(i);
        block.push_back(at < data.size() ? data[at] : 0xFF);
    }
    const std::uint16_t crc = Crc16Xmodem(
        std::span<const std::uint8_t>(block.data() + 3, static_cast<std::size_t>(size)));
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
    block.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return block;
}

TEST(XmodemTransfer, RxOnTheFarEndReceivesTheFile) {
    CTempFolder folder;
    const fs::path a = folder / "a";
    const fs::path b = folder / "b";
    // Two pseudo-terminals joined like a null-modem cable.
    CChildProcess socat("/usr/bin/socat",
                        {"pty,raw,echo=0,link=" + a.string(), "pty,raw,echo=0,link=" + b.string()});
    // socat creates the link files only once its ptys exist. Opening the tab before then would
    // fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(a) && fs::exists(b); }, 10000))
        << "socat made no ptys";
    CTerminalTab tab(a.string());
    ASSERT_TRUE(tab.Terminal().PortOpen());

    // 1000 bytes at 128 per block make 8 blocks, or 1024 bytes. rx keeps the padding, so the
    // expected file is the data padded with 0xFF to 1024.
    const Bytes data = FileBytes(1000);
    const fs::path file = WriteFile(folder, "image.bin", data);
    const fs::path received = folder / "received.bin";
    CFileTx* window = OpenXmodem(tab, file, 128, "XModem");
    ASSERT_NE(window, nullptr);
    CMessageBoxes boxes;
    SProcessResult rx;
    std::thread peer;
    // The receiver thread starts from inside the transfer's wait. Through the shell redirections,
    // rx reads and writes the far pty.
    Send(window, [&] {
        peer = std::thread([&] {
            // rx takes a file name without a folder only.
            rx = RunProcess("/bin/sh", {"-c", "cd '" + folder.Path().string() +
                                                  "' && exec /usr/bin/rx -c -b received.bin < '" +
                                                  b.string() + "' > '" + b.string() + "'"});
        });
    });
    // The thread is joinable only if the starter ran, that is, only if the transfer reached its
    // wait.
    ASSERT_TRUE(peer.joinable());
    peer.join();
    EXPECT_EQ(rx.exitStatus, 0) << rx.err;
    Bytes expected = data;
    expected.resize(1024, 0xFF);
    EXPECT_EQ(ReadFile(received), expected);
    // The message is built only when the expectation fails, and seen is then non-empty, so front()
    // is valid.
    EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front();
    // The receiver's answers ("C" and an ACK for each of the 8 blocks) are shown too.
    EXPECT_TRUE(tab.WaitFor(
        [&] { return tab.Terminal().PendingBytes() == 0 && tab.Terminal().RxCount() >= 9; },
        "the receiver's answers"))
        << tab.Terminal().RxCount();
    SaveScreenshot(window, QStringLiteral("xmodem-transfer"));
    SaveScreenshot(&tab.Harness().Window(), QStringLiteral("terminal-after-xmodem"));
}

// Runs the receiver's script on its own thread once the transfer waits for it.
class CReceiverThread {
  public:
    // Joining in the destructor means a test that stops early never destroys a joinable thread,
    // which would terminate the program.
    ~CReceiverThread() {
        if (thread_.joinable())
            thread_.join();
    }
    // Returns the callable for Send. The script is copied into it, and the thread starts only when
    // the transfer waits.
    std::function<void()> Starter(std::function<void()> script) {
        return [this, script] { thread_ = std::thread(script); };
    }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::thread thread_;
};

// 130 bytes at 64 per block make 3 blocks, and the last one holds 2 data bytes and 62 bytes of
// padding. receiver is the last member, so it is destroyed first: its thread is joined before the
// boxes, the tab and the pty go away.
class XmodemScripted : public ::testing::Test {
  protected:
    void SetUp() override {
        tab = std::make_unique<CTerminalTab>(pty.SlavePath());
        data = FileBytes(130);
        window = OpenXmodem(*tab, WriteFile(folder, "data.bin", data), 64, "XModem");
        ASSERT_NE(window, nullptr);
    }

    CPtyPair pty;
    CTempFolder folder;
    std::unique_ptr<CTerminalTab> tab;
    Bytes data;
    CFileTx* window = nullptr;
    CMessageBoxes boxes;
    CReceiverThread receiver;
};

TEST_F(XmodemScripted, ThreeBlocksOfSixtyFourAndTheSameBlockAgainAfterNak) {
    std::vector<Bytes> blocks;
    Send(window, receiver.Starter([&] {
        CScriptedReceiver r(pty);
        // Several CRC requests before the sender starts: only the last byte counts.
        blocks.push_back(r.Answer({'C', 'C', 'C'}, 64));
        blocks.push_back(r.Answer({kAck}, 64));
        blocks.push_back(r.Answer({kNak}, 64));
        blocks.push_back(r.Answer({kAck}, 64));
        blocks.push_back(r.Answer({kAck}, 64));
    }));
    receiver.Join();
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0], ExpectedBlock(1, data, 0, 64));
    EXPECT_EQ(blocks[1], ExpectedBlock(2, data, 64, 64));
    // After a NAK, the same block 2 comes again, unchanged.
    EXPECT_EQ(blocks[2], blocks[1]);
    EXPECT_EQ(blocks[3], ExpectedBlock(3, data, 128, 64));
    ASSERT_EQ(blocks[3].size(), 69u);
    // Indices 5 to 66 are the padding; indices 3 and 4 hold data bytes 128 and 129, and the last
    // two bytes are the CRC.
    EXPECT_EQ(std::count(blocks[3].begin() + 5, blocks[3].begin() + 67, 0xFF), 62);
    // After the third block is acknowledged, the sender ends with a single EOT.
    EXPECT_EQ(blocks[4], Bytes{kEot});
    EXPECT_TRUE(boxes.seen.empty());
    // The pane starts with the three 'C' bytes (43 in hex) and then the first block's header: 01,
    // block 1 and its complement FE.
    EXPECT_TRUE(tab->Hex().startsWith(QStringLiteral("43 43 43 01 01 FE ")))
        << tab->Hex().left(40).toStdString();
}

// A NAK as the first answer asks for no CRC. No block follows within a second, nothing else
// follows either, no box appears, and Send is enabled again.
TEST_F(XmodemScripted, ReceiverWithoutCrcRequestEndsItWithoutAMessage) {
    Bytes first;
    Send(window, receiver.Starter([&] {
        CScriptedReceiver r(pty);
        first = r.Answer({kNak}, 64, 1000);
    }));
    receiver.Join();
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(pty.Read(1, 300).empty());
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("sendButton"))->isEnabled());
}

TEST_F(XmodemScripted, NoProperAnswerStallsWithAMessage) {
    Bytes first;
    Send(window, receiver.Starter([&] {
        CScriptedReceiver r(pty);
        first = r.Answer({'C'}, 64);
        // 100 'x' bytes are neither an ACK nor a NAK for block 1, so the sender stalls.
        pty.Write(Bytes(100, 'x'));
    }));
    receiver.Join();
    EXPECT_EQ(first, ExpectedBlock(1, data, 0, 64));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0], "Timeout: Stalled waiting for proper response");
    EXPECT_TRUE(pty.Read(1, 300).empty()) << "nothing follows, not even EOT";
}

TEST_F(XmodemScripted, LeavingTheTabStopsTheTransferWithoutWaiting) {
    // gotBlock is atomic because the receiver thread writes it and the timer reads it on the GUI
    // thread.
    std::atomic<bool> gotBlock{false};
    QTimer leave;
    // The timer switches tabs only once block 1 has arrived, so the transfer is in its reply wait
    // when the port closes.
    QObject::connect(&leave, &QTimer::timeout, [&] {
        if (gotBlock)
            tab->Harness().Window().Tabs()->setCurrentIndex(kTabPcSettings);
    });
    leave.start(5);
    Send(window, receiver.Starter([&] {
        CScriptedReceiver r(pty);
        gotBlock = r.Answer({'C'}, 64) == ExpectedBlock(1, data, 0, 64);
    }));
    receiver.Join();
    EXPECT_TRUE(gotBlock);
    EXPECT_FALSE(tab->Terminal().PortOpen());
    // The reply wait was given up when the port closed: no time-out to report.
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(XmodemScripted, TenthNakEndsTheTransferSilently) {
    int sent = 0;
    Send(window, receiver.Starter([&] {
        CScriptedReceiver r(pty);
        Bytes block = r.Answer({'C'}, 64);
        // Each NAK brings the same block 1 again. The limit of 20 ends the loop if the sender
        // never gives up.
        while (block == ExpectedBlock(1, data, 0, 64) && sent < 20) {
            ++sent;
            // After the tenth no block comes again.
            block = r.Answer({kNak}, 64, sent < 10 ? 15000 : 1000);
        }
    }));
    receiver.Join();
    EXPECT_EQ(sent, 10);
    EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(XmodemScripted, RawModeSendsTheFileInBlocks) {
    // Index 0 is raw mode. It sends the 130 file bytes as they are, with nothing before or after
    // them.
    window->findChild<QComboBox*>(QStringLiteral("txType"))->setCurrentIndex(0);
    Send(window);
    EXPECT_EQ(pty.Read(data.size(), 5000), data);
    EXPECT_TRUE(pty.Read(1, 200).empty());
    // The first byte of the hex pane is pure blue, the colour of sent data here.
    EXPECT_EQ(ColourAt(tab->Page().HexPane(), 0), QColor(0, 0, 255));
    EXPECT_TRUE(boxes.seen.empty());
}

// A window hidden by leaving the tab comes back with the tab. A window closed by the user stays
// hidden after the same round trip.
TEST_F(XmodemScripted, WindowIsHiddenAndShownWithTheTab) {
    ASSERT_TRUE(window->isVisible());
    tab->Harness().Window().Tabs()->setCurrentIndex(kTabPcSettings);
    EXPECT_FALSE(window->isVisible());
    tab->Harness().Window().Tabs()->setCurrentIndex(kTabTerminal);
    EXPECT_TRUE(window->isVisible());
    window->close();
    tab->Harness().Window().Tabs()->setCurrentIndex(kTabPcSettings);
    tab->Harness().Window().Tabs()->setCurrentIndex(kTabTerminal);
    EXPECT_FALSE(window->isVisible());
}

// The empty file is refused with a message, and nothing is sent to the pty.
TEST_F(XmodemScripted, EmptyFileIsRefused) {
    window->SetFile(QString::fromStdString(WriteFile(folder, "empty.bin", {}).string()));
    Send(window);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0], "Empty File: You have selected an empty file");
    EXPECT_TRUE(pty.Read(1, 300).empty());
}

}  // namespace
