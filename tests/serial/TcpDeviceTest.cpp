// A port served over TCP ("tcp:HOST:PORT"): the port name, connection failures, and the
// simulated modem served over TCP on loopback reached by Test / Query and a Read, with the
// connection dropped in the middle of a Read.
#include "serial/TcpDevice.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "config/AdvancedConfigure.h"
#include "modem/Radio.h"
#include "pcsettings/ModemTest.h"
#include "serial/CommPort.h"
#include "serial/PerformanceTimer.h"
#include "sim/DescriptorParams.h"
#include "sim/SimModem.h"
#include "sim/TcpServer.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The descriptor is found three directories above this source file, so the test depends on
// __FILE__ holding the source path.
const fs::path kDescriptor = fs::path(__FILE__).parent_path().parent_path().parent_path() /
                             "share/update/varro/varro24_10a5.mxi";

TEST(TcpPortName, HostAndPort) {
    struct Case {
        const char* name;
        bool valid;
        const char* host;
        unsigned port;
    };
    // Valid names give the host without IPv6 brackets and a port from 1 to 65535; a missing or
    // empty part, port 0 or 65536, a non-digit in the port, or a name without the tcp: prefix is
    // refused.
    const Case cases[] = {
        {"tcp:10.0.0.5:3001", true, "10.0.0.5", 3001},
        {"tcp:localhost:1", true, "localhost", 1},
        {"tcp:[::1]:65535", true, "::1", 65535},
        {"tcp:10.0.0.5", false, "", 0},
        {"tcp::3001", false, "", 0},
        {"tcp:10.0.0.5:0", false, "", 0},
        {"tcp:10.0.0.5:65536", false, "", 0},
        {"tcp:10.0.0.5:30x1", false, "", 0},
        {"/dev/ttyS0", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        unsigned port = 0;
        EXPECT_EQ(ParseTcpPortName(c.name, host, port), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(host, c.host) << c.name;
            EXPECT_EQ(port, c.port) << c.name;
        }
    }
}

// A loopback port on which nothing listens: bound, then closed again.
unsigned ClosedLoopbackPort() {
    // Binding port 0 lets the kernel choose a free loopback port, read back with getsockname; once
    // the socket is closed nothing listens there, so a connect is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(TcpPort, OpenFailuresSayWhy) {
    CCommPort port;
    SPortSettings settings;
    // The connect fails with connection_refused, and the same object then rejects a name without a
    // port as invalid_argument.
    EXPECT_FALSE(port.Open("tcp:127.0.0.1:" + std::to_string(ClosedLoopbackPort()), settings));
    EXPECT_EQ(port.LastOpenError(), std::errc::connection_refused);
    EXPECT_FALSE(port.Open("tcp:127.0.0.1", settings));
    EXPECT_EQ(port.LastOpenError(), std::errc::invalid_argument);
}

class TcpModem : public ::testing::Test {
  protected:
    void Serve() {
        SSimConfig config;
        ASSERT_TRUE(LoadDescriptorParams(kDescriptor, config));
        // A 100 ms guard time, which the escape check later expects as the least silence after the
        // sequence.
        config.guardTimeMs = 100;
        config.pacing = false;
        modem = std::make_shared<CSimModem>(config);
        server = std::make_unique<CTcpServer>(modem);
        // Start() must return a false value for the test to go on.
        ASSERT_FALSE(server->Start());
    }

    CScriptedHost host;
    CHostScope scope{host};
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CTcpServer> server;
};

TEST_F(TcpModem, TestQueryThroughTheRedirectedPort) {
    Serve();
    SModemTestSettings s;
    s.portName = server->PortName();
    s.port.baudRate = 9600;
    s.guardTimeAfter = 200;
    s.guardTimeBefore = 100;
    s.responseTimeout = 200;
    CModemTest test([&] { return s; }, nullptr);
    CRadio radio;
    const std::string result = test.Query(radio, s);
    // The reply must begin with the communication line and firmware 10A5, and the radio is closed
    // again once Query returns.
    EXPECT_EQ(result.rfind("Communication with modem..OK\r\nModem firmware version = 10A5\r\n", 0),
              0u)
        << result;
    EXPECT_NE(result.find("Serial Number = "), std::string::npos) << result;
    EXPECT_FALSE(radio.IsOpen());
    // The escape sequence kept its guard times across the connection.
    auto escape =
        modem->Record().WaitForEvent(SimEventKind::EscapeAccepted, std::chrono::seconds(5));
    ASSERT_TRUE(escape);
    EXPECT_GE(escape->silenceAfter, std::chrono::milliseconds(100));
}

class TcpRead : public TcpModem {
  protected:
    // tab is built from radio, which is declared before it and so already constructed; the
    // descriptor is copied under a temporary home so the tab's descriptor folder holds it.
    TcpRead() : tab(radio, nullptr) {
        fs::create_directories(home / "update/varro");
        fs::copy_file(kDescriptor, home / "update/varro/varro24_10a5.mxi");
        tab.SetFolders(SDescriptorFolders{home.Path(), {}, {}, false});
    }

    void Connect() {
        radio.SetPortName(server->PortName());
        radio.SetBaudRate(9600);
        radio.SetGuardTimes(100, 100, '+');
        tab.InitTab();
        // A modem that does not answer fails the Read at once instead of waiting for a user.
        tab.SetPromptsSuppressed(true);
    }

    CTempFolder home;
    CRadio radio;
    CAdvancedConfigure tab;
};

TEST_F(TcpRead, ReadsEveryParameterTwice) {
    Serve();
    ASSERT_TRUE(modem->SetValue(ParamLayer::Stored, "ID", SParamValue::Number(0x1234)));
    // The stored ID is set to 0x1234 and the modem reset, and the read must then report it as the
    // text "1234".
    modem->Reset();
    Connect();
    // A second Read proves that the board's service takes the next connection.
    for (int round = 0; round < 2; ++round) {
        tab.ReadParameters();
        const std::string& help = tab.Help().Text();
        // Each round must end with no error, help text ending in kReadOk and the radio closed
        // again.
        EXPECT_EQ(tab.ErrorCode(), kErrorNone) << help;
        ASSERT_GE(help.size(), std::string(kReadOk).size());
        EXPECT_EQ(help.substr(help.size() - std::string(kReadOk).size()), kReadOk) << help;
        EXPECT_FALSE(radio.IsOpen());
    }
    bool found = false;
    for (const ModemParameter& p : tab.Model().Parameters()) {
        if (p.command == "ID") {
            EXPECT_EQ(p.currentValue, "1234");
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(TcpRead, ConnectionDroppedMidReadEndsTheRead) {
    Serve();
    Connect();
    // The board goes away once the modem has answered its first parameter query after ATVR.
    std::atomic<bool> dropped{false};
    std::thread board([&] {
        // The board thread waits up to 20 s until the modem has logged six AT commands, then drops
        // the connection; if that never happens, dropped stays false and the assert below prints
        // the record.
        if (modem->Record().WaitUntil(
                [](const CSimRecord::SView& v) {
                    int queries = 0;
                    for (const SSimEvent& e : v.events)
                        if (e.kind == SimEventKind::AtCommand)
                            ++queries;
                    return queries >= 6;
                },
                std::chrono::seconds(20))) {
            server->DropConnection();
            dropped = true;
        }
    });
    PerformanceTimer timer;
    timer.Start();
    tab.ReadParameters();
    const std::uint64_t elapsed = timer.Elapsed();
    // Joined before dropped is checked so the flag is final.
    board.join();
    ASSERT_TRUE(dropped) << modem->Record().Describe();
    EXPECT_EQ(tab.Help().Text(), "Lost communication with modem\r\nRead parameters..Failed.");
    EXPECT_EQ(tab.ErrorCode(), kErrorLostModem);
    // The drop must end the read in under 10 s, with the lost-modem text and code.
    EXPECT_LT(elapsed, 10000u);
    EXPECT_FALSE(radio.IsOpen());
}

}  // namespace
