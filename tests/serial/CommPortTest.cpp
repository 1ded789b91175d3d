// The serial port against a real pseudo-terminal: the test plays the device on the master side.
#include "serial/CommPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "serial/DeviceRegistry.h"
#include "serial/PerformanceTimer.h"
#include "support/PtyPair.h"
#include "support/ScriptedHost.h"

namespace {

using namespace std::chrono_literals;

// Asks for count bytes and turns only the first got of them into text, so a short or timed-out
// read gives a shorter string; Read's return code is not checked here.
std::string ReadText(CCommPort& port, std::uint32_t count) {
    std::vector<std::uint8_t> buffer(count);
    std::uint32_t got = 0;
    port.Read(count, buffer.data(), &got);
    return std::string(buffer.begin(), buffer.begin() + got);
}

// Members are built in declaration order and destroyed in reverse, so port, declared last, is
// destroyed before the pty pair it was opened on and before the host scope.
class CommPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed open stops the test in SetUp and prints the error_code's message, so no test
        // body runs against a closed port.
        ASSERT_TRUE(port.Open(pty.SlavePath(), SPortSettings{})) << port.LastOpenError().message();
    }

    CScriptedHost host;
    CHostScope scope{host};
    CPtyPair pty;
    CCommPort port;
};

TEST_F(CommPortTest, ReadsWhatThePeerWrites) {
    // These three bytes are already queued when the read starts, so this first Read needs no wait.
    pty.Write("OK\r");
    EXPECT_EQ(ReadText(port, 3), "OK\r");

    // A read waits for the bytes that are still on their way.
    std::thread late([&] {
        std::this_thread::sleep_for(20ms);
        pty.Write("late");
    });
    // Set before the read so its time-out far outlasts the 20 ms delay of the writer thread.
    port.SetTimeout(5000);
    EXPECT_EQ(ReadText(port, 4), "late");
    late.join();
}

TEST_F(CommPortTest, ReadOnASilentLineTimesOutWithNothing) {
    port.SetTimeout(200);
    PerformanceTimer timer;
    timer.Start();
    std::uint8_t byte = 0;
    // Preset to 99 so the check below proves that Read writes 0 into got on a time-out instead of
    // leaving it alone.
    std::uint32_t got = 99;
    // A silent line is not an error: Read returns 0 with nothing read, and only after the full 200
    // ms.
    EXPECT_EQ(port.Read(1, &byte, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_GE(timer.Elapsed(), 200u);
}

TEST_F(CommPortTest, ShortReadReportsWhatArrived) {
    port.SetTimeout(100);
    pty.Write("AB");
    // Ten bytes are asked for but only two come; after the 100 ms time-out the read reports the
    // two that arrived.
    EXPECT_EQ(ReadText(port, 10), "AB");
}

TEST_F(CommPortTest, WritesWithAndWithoutWaiting) {
    std::uint32_t written = 0;
    const std::string text = "ATVR\r";
    // A waiting write reports all five bytes written, and the master side reads the same text
    // back.
    EXPECT_EQ(port.Write(5, reinterpret_cast<const std::uint8_t*>(text.data()), true, &written), 0);
    EXPECT_EQ(written, 5u);
    auto echoed = pty.Read(5, 5000);
    EXPECT_EQ(std::string(echoed.begin(), echoed.end()), text);

    // Without waiting, a block larger than the tty queue finishes in the background from
    // the port's own copy, even though the caller's buffer is gone.
    const std::size_t big = 256 * 1024;
    {
        std::vector<std::uint8_t> block(big);
        // The pattern i * 7 wraps modulo 256, so every position can be checked: byte 40 holds 280
        // - 256 = 24.
        for (std::size_t i = 0; i < big; ++i)
            block[i] = static_cast<std::uint8_t>(i * 7);
        EXPECT_EQ(port.Write(static_cast<std::uint32_t>(big), block.data(), false, &written), 0);
        // written counts only what went out before the call returned, which is less than the whole
        // block.
        EXPECT_LT(written, big);
        std::fill(block.begin(), block.end(), 0);
    }
    std::vector<std::uint8_t> received = pty.Read(big, 20000);
    ASSERT_EQ(received.size(), big);
    for (std::size_t i = 0; i < big; ++i)
        ASSERT_EQ(received[i], static_cast<std::uint8_t>(i * 7)) << "at " << i;

    // A waited write issued after a background one goes out after it.
    std::vector<std::uint8_t> first(64 * 1024, 'a');
    EXPECT_EQ(port.Write(static_cast<std::uint32_t>(first.size()), first.data(), false, &written),
              0);
    // The master is read concurrently because 64 KiB plus the waited byte need not fit in the tty
    // queue; without a reader draining it the waited write could not finish.
    std::future<std::vector<std::uint8_t>> reader =
        std::async(std::launch::async, [&] { return pty.Read(first.size() + 1, 20000); });
    port.SetTimeout(20000);
    const std::uint8_t last = 'z';
    EXPECT_EQ(port.Write(1, &last, true, &written), 0);
    EXPECT_EQ(written, 1u);
    std::vector<std::uint8_t> all = reader.get();
    ASSERT_EQ(all.size(), first.size() + 1);
    // The last byte is 'z' and the one before it is 'a', so the waited byte went out after the
    // whole background block.
    EXPECT_EQ(all.back(), 'z');
    EXPECT_EQ(all[all.size() - 2], 'a');
}

// Bytes written without waiting right before Close reach the line before the purge; with
// nobody taking them, Close still returns (bounded by their line time).
TEST_F(CommPortTest, CloseLetsWrittenBytesOut) {
    // 16 KiB at 38400 baud: more than the tty takes at once, so the port's writer still
    // holds some when Close is called; their line time (4.3 s) bounds the wait.
    SPortSettings fast{};
    fast.baudRate = 38400;
    ASSERT_TRUE(port.ApplySettings(fast));
    const std::size_t size = 16 * 1024;
    std::vector<std::uint8_t> block(size);
    for (std::size_t i = 0; i < size; ++i)
        block[i] = static_cast<std::uint8_t>(i * 13);
    // The reader starts before Write and Close so the master drains while Close waits for the
    // writer's remaining bytes.
    std::future<std::vector<std::uint8_t>> reader =
        std::async(std::launch::async, [&] { return pty.Read(size, 20000); });
    std::uint32_t written = 0;
    EXPECT_EQ(port.Write(static_cast<std::uint32_t>(size), block.data(), false, &written), 0);
    port.Close();
    const std::vector<std::uint8_t> got = reader.get();
    ASSERT_EQ(got.size(), block.size());
    // Every byte, in order, reached the master although Close followed the write at once.
    EXPECT_TRUE(got == block);

    ASSERT_TRUE(port.Open(pty.SlavePath(), fast));
    EXPECT_EQ(port.Write(static_cast<std::uint32_t>(size), block.data(), false, &written), 0);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(CommPortTest, PurgeDropsReceivedBytes) {
    pty.Write("stale bytes");
    // The bytes have to be in the port's queue before the purge can drop them.
    for (int i = 0; i < 1000 && port.BytesWaiting() < 11; ++i)
        std::this_thread::sleep_for(1ms);
    // 11 is the length of "stale bytes"; the loop above waits up to about a second for all of them
    // to be counted.
    EXPECT_EQ(port.BytesWaiting(), 11u);
    EXPECT_TRUE(port.Purge());
    EXPECT_EQ(port.BytesWaiting(), 0u);
    port.SetTimeout(50);
    // After the purge a 50 ms read finds nothing, yet bytes written afterwards still arrive
    // normally.
    EXPECT_EQ(ReadText(port, 1), "");
    pty.Write("fresh");
    port.SetTimeout(5000);
    EXPECT_EQ(ReadText(port, 5), "fresh");
}

TEST_F(CommPortTest, AbortFlagWakesABlockedReadAtOnce) {
    port.SetTimeout(60000);
    std::promise<void> started;
    std::future<std::pair<int, std::uint32_t>> reading = std::async(std::launch::async, [&] {
        std::uint8_t buffer[4];
        std::uint32_t got = 0;
        started.set_value();
        int result = port.Read(4, buffer, &got);
        return std::make_pair(result, got);
    });
    // The promise is set just before Read, so once it is seen the worker has reached the call; the
    // 20 ms sleep lets Read enter its wait.
    started.get_future().wait();
    std::this_thread::sleep_for(20ms);
    port.SetAbortFlag(true);
    // Far below the read's own minute-long time-out.
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reading.get().second, 0u);
    port.SetAbortFlag(false);
}

TEST_F(CommPortTest, TheDeviceGoingAwayEndsReadsWithAnError) {
    port.SetTimeout(60000);
    std::future<int> reading = std::async(std::launch::async, [&] {
        std::uint8_t buffer[4];
        std::uint32_t got = 0;
        return port.Read(4, buffer, &got);
    });
    std::this_thread::sleep_for(20ms);
    // Closing the master ends the read with a nonzero result long before its 60 s time-out.
    pty.CloseMaster();
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    EXPECT_NE(reading.get(), 0);
}

TEST_F(CommPortTest, ASecondOpenOfTheSameDeviceFails) {
    CCommPort second;
    // The fixture's port still holds the slave, so a second open is refused as busy; once that
    // port is closed the same object opens fine.
    EXPECT_FALSE(second.Open(pty.SlavePath(), SPortSettings{}));
    EXPECT_EQ(second.LastOpenError(), std::errc::device_or_resource_busy);
    port.Close();
    EXPECT_TRUE(second.Open(pty.SlavePath(), SPortSettings{}));
}

TEST_F(CommPortTest, SettingsOfEveryKindAreAccepted) {
    // BaudRate() must report exactly the requested rate after each apply, the 250000 of the last
    // row included.
    const SPortSettings kinds[] = {
        {115200, true, false, false, kRtsEnable, 8, kParityEven, kStopOne},
        {9600, false, true, true, kRtsEnable, 7, kParityMark, kStopTwo},
        {1200, false, false, false, kRtsEnable, 8, kParitySpace, kStopOneAndHalf},
        {250000, false, false, false, kRtsEnable, 8, kParityOdd, kStopOne},  // no termios constant
    };
    for (const SPortSettings& s : kinds) {
        EXPECT_TRUE(port.ApplySettings(s)) << s.baudRate;
        EXPECT_EQ(port.BaudRate(), s.baudRate);
    }
    pty.Write("x");
    EXPECT_EQ(ReadText(port, 1), "x");
}

// A pty carries no parity and refuses a change of parity alone; the port takes it as it
// takes the missing modem lines, and the line keeps working.
TEST_F(CommPortTest, ParityAloneChangedOnAPtyIsAccepted) {
    SPortSettings settings{};
    // Parity alone changes, through each value and back to even; every apply must report success
    // on the pty.
    for (std::uint8_t parity : {kParityEven, kParityOdd, kParityMark, kParityNone, kParityEven}) {
        settings.parity = parity;
        EXPECT_TRUE(port.ApplySettings(settings)) << int{parity};
    }
    pty.Write("p");
    EXPECT_EQ(ReadText(port, 1), "p");
}

TEST_F(CommPortTest, ModemLinesOfAPtyReadAsInactive) {
    // A pty has no modem lines, so CTS, DSR and CD all read 0, and setting RTS and DTR raises no
    // failure.
    EXPECT_EQ(port.GetCts(), 0);
    EXPECT_EQ(port.GetDsr(), 0);
    EXPECT_EQ(port.GetCd(), 0);
    port.SetRtsMode(kLineForceActive);
    port.SetDtrMode(kLineAutomatic);
    port.LowerRts();
    port.RaiseDtr();
    EXPECT_EQ(port.RtsMode(), kLineForceActive);
    port.SetTimeout(30);
    port.ArmCtsWait();
    // With a 30 ms time-out and no CTS line, the armed wait ends with -1 and the last CTS state
    // stays 0.
    EXPECT_EQ(port.WaitForCts(), -1);
    EXPECT_EQ(port.LastCts(), 0);
}

TEST(CommPort, OpeningAMissingDeviceFailsCleanly) {
    CCommPort port;
    EXPECT_FALSE(port.Open("/dev/korvane-no-such-port", SPortSettings{}));
    EXPECT_EQ(port.LastOpenError(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(port.IsOpen());
    std::uint8_t b;
    std::uint32_t n = 5;
    // n is preset to 5; Read on a never-opened port fails and still sets n to 0.
    EXPECT_NE(port.Read(1, &b, &n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_NE(
        DescribeOpenError("/dev/korvane-no-such-port", port.LastOpenError()).find("does not exist"),
        std::string::npos);
}

TEST(CommPort, ANonTtyIsNotASerialPort) {
    CCommPort port;
    // /dev/null exists but is not a tty, so the open fails with inappropriate_io_control_operation
    // (ENOTTY).
    EXPECT_FALSE(port.Open("/dev/null", SPortSettings{}));
    EXPECT_EQ(port.LastOpenError(), std::errc::inappropriate_io_control_operation);
}

TEST(CommPort, CloseOnAClosedPortDoesNothing) {
    CScriptedHost host;
    CHostScope scope(host);
    CCommPort port;
    // Closing a never-opened port twice, and later an opened one twice, must leave no message with
    // the host.
    port.Close();
    port.Close();
    EXPECT_TRUE(host.Messages().empty());
    CPtyPair pty;
    ASSERT_TRUE(port.Open(pty.SlavePath(), SPortSettings{}));
    port.Close();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(host.Messages().empty());
}

TEST(CommPort, PermissionProblemsSayWhatToDo) {
    std::string text =
        DescribeOpenError("/dev/ttyUSB0", std::make_error_code(std::errc::permission_denied));
    // For permission_denied the text must name the dialout group and the device path.
    EXPECT_NE(text.find("dialout"), std::string::npos);
    EXPECT_NE(text.find("/dev/ttyUSB0"), std::string::npos);
}

TEST(CommPort, BareNamesMeanDevicesInDev) {
    // A bare name gets /dev/ prepended, a name already holding a path is kept, and an empty name
    // stays empty.
    EXPECT_EQ(DevicePathForPort("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(DevicePathForPort("/dev/ttyS1"), "/dev/ttyS1");
    EXPECT_EQ(DevicePathForPort("/dev/serial/by-id/usb-FTDI"), "/dev/serial/by-id/usb-FTDI");
    EXPECT_EQ(DevicePathForPort(""), "");
}

TEST(CommPort, CopyTakesOverTheOpenDevice) {
    CPtyPair pty;
    CCommPort shared;
    ASSERT_TRUE(shared.Open(pty.SlavePath(), SPortSettings{}));
    shared.SetTimeout(3000);
    CCommPort copy;
    // CopyFrom takes over the open device and the 3000 ms time-out, so the copy reads data meant
    // for the original.
    copy.CopyFrom(shared);
    EXPECT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.Timeout(), 3000u);
    pty.Write("hi");
    EXPECT_EQ(ReadText(copy, 2), "hi");
    copy.Close();
    // Closing the copy closes the original too, since both refer to the same device.
    EXPECT_FALSE(shared.IsOpen());
}

}  // namespace
