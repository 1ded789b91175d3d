// Test / Query against a scripted device on a pty, with a scripted host pressing the buttons.
#include "pcsettings/ModemTest.h"

#include <gtest/gtest.h>

#include "modem/Radio.h"
#include "sim/SimModem.h"
#include "sim/SimModemRegistry.h"
#include "support/PtyPair.h"
#include "support/ScriptedHost.h"
#include "support/ScriptedPeer.h"

namespace {

SModemTestSettings SettingsFor(const std::string& port) {
    SModemTestSettings s;
    s.portName = port;
    s.port.baudRate = 9600;
    // Short guard times: these tests are about the flow, not the default timing.
    s.guardTimeAfter = 100;
    s.guardTimeBefore = 50;
    s.responseTimeout = 100;
    return s;
}

// A modem that answers the whole query.
void ScriptAnsweringModem(CScriptedPeer& peer, const std::string& hardware) {
    peer.Reply("OK\r");           // +++
    peer.Reply(hardware + "\r");  // ATHV
    peer.Reply("10A5\r");         // ATVR
    peer.Reply("13A200\r");       // ATSH
    peer.Reply("40A1B2C3\r");     // ATSL
    peer.Reply("OK\r");           // ATCN
}

class ModemTestFlow : public ::testing::Test {
  protected:
    CScriptedHost host;
    CHostScope scope{host};
    CScriptedPeer peer;
};

TEST_F(ModemTestFlow, AnsweringModemGivesTheFullResult) {
    ScriptAnsweringModem(peer, "1846");
    // Query takes its settings as an argument, so the callback given here does not supply them;
    // the later tests that pass nullptr for it still query.
    CModemTest test([&] { return SettingsFor(peer.SlavePath()); }, nullptr);
    CRadio radio;
    // The serial number line is the ATSH reply followed by the ATSL reply, 13A200 then 40A1B2C3,
    // and the firmware line is the ATVR reply as sent.
    EXPECT_EQ(test.Query(radio, SettingsFor(peer.SlavePath())),
              "Communication with modem..OK\r\n"
              "Modem firmware version = 10A5\r\n"
              "Modem type = Name unknown (ID = 242118)\r\n"
              "\r\nSerial Number = 13A20040A1B2C3\r\n");
    // The escape sequence goes out with no carriage return, and each AT command after it ends in
    // \r, in the same order the script queues its replies.
    EXPECT_EQ(peer.Received(), "+++ATHV\rATVR\rATSH\rATSL\rATCN\r");
    // Query opens the port itself, as the open-failure test shows, and the radio must be closed
    // again once the result is built.
    EXPECT_FALSE(radio.IsOpen());
}

TEST_F(ModemTestFlow, KnownNamesTollanAndMissingSerialNumber) {
    // The replies follow the command order of ScriptAnsweringModem: +++, hardware "0", version
    // "2005", ERROR for ATSH, "1" for ATSL, then OK for ATCN; the ERROR leaves the serial number
    // line out of the result.
    peer.Reply("OK\r");
    peer.Reply("0\r");
    peer.Reply("2005\r");
    peer.Reply("ERROR\r");
    peer.Reply("1\r");
    peer.Reply("OK\r");
    std::string askedType, askedVersion;
    // The name callback records what it is asked and returns a fixed name, so the second query can
    // show that its answer reaches the result.
    CModemTest test(nullptr, [&](const std::string& type, const std::string& version) {
        askedType = type;
        askedVersion = version;
        return std::string("Varro 900");
    });
    CRadio radio;
    EXPECT_EQ(
        test.Query(radio, SettingsFor(peer.SlavePath())),
        "Communication with modem..OK\r\nModem firmware version = 2005\r\nModem type = Tollan\r\n");
    EXPECT_EQ(askedType, "");  // "0" with no rest is Tollan without asking

    // The same test object queried again, now with hardware "1846", must consult the callback, and
    // the test expects it to receive "24" and the ATVR reply.
    ScriptAnsweringModem(peer, "1846");
    EXPECT_NE(test.Query(radio, SettingsFor(peer.SlavePath())).find("Modem type = Varro 900\r\n"),
              std::string::npos);
    EXPECT_EQ(askedType, "24");
    EXPECT_EQ(askedVersion, "10A5");
}

TEST_F(ModemTestFlow, PortThatCannotBeOpened) {
    CModemTest test(nullptr, nullptr);
    CRadio radio;
    // A path that does not exist makes the open fail, and the result is that single line with no
    // exchange attempted.
    EXPECT_EQ(test.Query(radio, SettingsFor("/dev/korvane-no-such-port")),
              "Unable to open com port\r\n");
}

TEST_F(ModemTestFlow, CancellingActionRequiredGivesUnableToCommunicate) {
    // Nothing answers: not the escape sequence, not the API query, not the reset wait.
    CModemTest test(nullptr, nullptr);
    // A short first break time and poll interval keep the unanswered recovery quick.
    test.SetFirstBreakTime(10);
    test.SetPollInterval(20);
    int dispatches = 0;
    // The count only rises while the Action Required window is last, so the close is pressed on
    // its fourth such dispatch, letting the wait loop poll a few times first.
    host.onDispatch = [&] {
        auto windows = host.Windows();
        if (!windows.empty() && windows.back()->text == kActionRequiredText && ++dispatches > 3)
            windows.back()->closePressed = true;
    };
    CRadio radio;
    EXPECT_EQ(test.Query(radio, SettingsFor(peer.SlavePath())),
              "Unable to communicate with modem\r\n");
    auto windows = host.Windows();
    // One window opens over the whole query: the Action Required window, titled with the port,
    // full size, with Cancel shown, and closed by the end.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->title, "Info  [" + peer.SlavePath() + "]");
    EXPECT_TRUE(windows[0]->fullSize);
    EXPECT_TRUE(windows[0]->cancelShown);
    EXPECT_FALSE(windows[0]->open);
}

TEST_F(ModemTestFlow, ActionRequiredTellsTheModemRateFromItsFirstByte) {
    // Each case gives the byte the device sends after the window opens, the value ActionRequired
    // must return, and the baud rate and CTS output flow the radio must be left with.
    struct Case {
        std::uint8_t byte;
        int result;
        std::uint32_t baud;
        bool ctsFlow;
    } cases[] = {
        {0xF8, kActionReachable, 9600, false},   {0x80, kActionReachable, 9600, false},
        {0xFE, kActionReachable, 19200, false},  {0x00, kActionReachable, 1200, false},
        {0x63, kActionReachable, 115200, false}, {'O', kActionReachable, 38400, false},
        {0x7E, kActionReachable, 38400, false},  {'U', kActionProgramming, 38400, true},
        {0x11, kActionProgramming, 38400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        CModemTest test(nullptr, nullptr);
        test.SetFirstBreakTime(1);
        test.SetPollInterval(10);
        CRadio radio;
        radio.SetPortName(peer.SlavePath());
        // ActionRequired is given a radio the test opened itself, unlike Query, which is handed
        // closed ones.
        ASSERT_TRUE(radio.Open());
        // This timeout is checked after the call, so ActionRequired must restore whatever timeout
        // it uses while waiting.
        radio.SetResponseTimeout(250);
        // An ignored byte first, then the one that tells the rate, once the user is asked.
        bool sent = false;
        // The bytes are written once and only after a window is open, so they arrive while the
        // user is being asked.
        host.onDispatch = [&] {
            if (!sent && !host.Windows().empty() && host.Windows().back()->open) {
                sent = true;
                peer.WriteNow(std::string("\x41", 1) + std::string(1, static_cast<char>(c.byte)));
            }
        };
        EXPECT_EQ(test.ActionRequired(radio), c.result);
        EXPECT_EQ(radio.PortSettings().baudRate, c.baud);
        EXPECT_EQ(radio.PortSettings().ctsOutFlow, c.ctsFlow);
        EXPECT_EQ(radio.ResponseTimeout(), 250u);
        // Nothing in the handler presses a button, so the window must have been closed by
        // ActionRequired when it read the byte.
        EXPECT_FALSE(host.Windows().back()->open);
        // Each case closes the radio so the next one can open the same slave path again.
        radio.Close();
    }
}

TEST_F(ModemTestFlow, RunShowsTheResultAndRetryReadsTheSettingsAgain) {
    int reads = 0;
    std::vector<std::uint32_t> bauds = {9600, 19200};
    CModemTest test(
        [&] {
            // The first read names a missing port at 9600, and every later read names the pty at
            // 19200; reads counts the calls.
            SModemTestSettings s =
                SettingsFor(reads < 1 ? "/dev/korvane-no-such-port" : peer.SlavePath());
            s.port.baudRate = bauds[std::min<std::size_t>(static_cast<std::size_t>(reads), 1)];
            ++reads;
            return s;
        },
        nullptr);
    // Hardware "0" with no rest makes the second result name the modem Tollan.
    ScriptAnsweringModem(peer, "0");
    int results = 0;
    host.onDispatch = [&] {
        auto windows = host.Windows();
        if (windows.empty())
            return;
        auto& w = *windows.front();
        // Acts only once the result window shows Retry, and skips while a Retry press is still
        // pending so one result is not answered twice.
        if (!w.retryShown || w.retryPressed)
            return;
        // First result: retry; second: OK.
        if (++results == 1)
            w.retryPressed = true;
        else
            w.closePressed = true;
    };
    test.Run();
    auto windows = host.Windows();
    ASSERT_EQ(windows.size(), 1u);
    const SScriptedWindow& w = *windows[0];
    // Run keeps one window for both attempts, and its cancel button reads OK.
    EXPECT_EQ(w.title, "Com test / Query Modem");
    EXPECT_EQ(w.cancelText, "OK");
    // Two reads, one per attempt, show that Retry fetches the settings again rather than reusing
    // the first ones.
    EXPECT_EQ(reads, 2);
    ASSERT_GE(w.texts.size(), 4u);
    // The texts start with the wait message, followed by one text for each attempt's result.
    EXPECT_EQ(w.texts[0], "Communicating with modem...Please wait ");
    EXPECT_EQ(w.texts[1], "Unable to open com port\r\n");
    EXPECT_EQ(w.texts.back(),
              "Communication with modem..OK\r\nModem firmware version = 10A5\r\n"
              "Modem type = Tollan\r\n\r\nSerial Number = 13A20040A1B2C3\r\n");
    // A wait depth back at zero means every wait cursor shown during Run was taken down.
    EXPECT_EQ(host.waitDepth.load(), 0);
}

// A modem whose bootloader answers the recovery break with 0x55 or 0x11: the test ends
// "unable to communicate" and leaves no wait cursor behind.
TEST_F(ModemTestFlow, ActionRequiredLeavesNoWaitCursor) {
    for (const char* answer : {"\x55", "\x11"}) {
        SCOPED_TRACE(static_cast<int>(answer[0]));
        CPtyPair device;
        CModemTest test([&] { return SettingsFor(device.SlavePath()); }, nullptr);
        test.SetFirstBreakTime(10);
        test.SetPollInterval(20);
        bool answered = false;
        // Windows from the previous answer stay in the host's list, so the handler drops the first
        // before entries and indexes this run's windows from zero.
        const std::size_t before = host.Windows().size();
        host.onDispatch = [&] {
            auto windows = host.Windows();
            windows.erase(windows.begin(), windows.begin() + static_cast<std::ptrdiff_t>(before));
            if (windows.empty())
                return;
            // The bootloader speaks once the Action Required window asks for a reset.
            if (!answered && windows.size() == 2 && windows[1]->open) {
                answered = true;
                device.Write(std::string(answer));
            }
            // The result window is closed as soon as it shows Retry, which ends Run after one
            // attempt.
            auto& result = *windows.front();
            if (result.retryShown && !result.closePressed)
                result.closePressed = true;
        };
        test.Run();
        EXPECT_TRUE(answered);
        EXPECT_EQ(host.waitDepth.load(), 0);
        const auto windows = host.Windows();
        ASSERT_GT(windows.size(), before);
        // windows[before] is this run's result window, the first it opened.
        EXPECT_EQ(windows[before]->texts.back(), "Unable to communicate with modem\r\n");
    }
}

TEST_F(ModemTestFlow, ModemResetAtNineThousandSixHundredAndTheTestGoesOn) {
    // The modem runs at 9600 while the PC settings say 115200: nothing it says is understood
    // until the user resets it under the break and the recovery tells its rate.
    SSimConfig config;
    config.guardTimeMs = 100;
    // Pacing is off and the guard time short so the simulated exchange runs fast.
    config.pacing = false;
    auto modem = std::make_shared<CSimModem>(config);
    // Registering the modem makes the port name sim:reset-9600 reach it through the radio.
    RegisterSimModem("reset-9600", modem);
    SModemTestSettings settings = SettingsFor("sim:reset-9600");
    settings.port.baudRate = 115200;

    CModemTest test(nullptr, nullptr);
    test.SetFirstBreakTime(10);
    test.SetPollInterval(20);
    bool reset = false;
    host.onDispatch = [&] {
        auto windows = host.Windows();
        // Resets once, only while a window is open and the break is held, as the user would under
        // the prompt.
        if (!reset && !windows.empty() && windows.back()->open && modem->BreakActive()) {
            reset = true;
            modem->Reset();  // the user presses the reset switch
        }
    };
    CRadio radio;
    EXPECT_EQ(test.Query(radio, settings),
              "Communication with modem..OK\r\nModem firmware version = 10A5\r\n"
              "Modem type = Name unknown (ID = 242118)\r\n\r\nSerial Number = 13A20040B1C2D3\r\n");
    EXPECT_TRUE(reset);
    // After recovery the radio is left at the modem's 9600, not the 115200 from the settings.
    EXPECT_EQ(radio.PortSettings().baudRate, 9600u);
    EXPECT_FALSE(modem->BreakActive());
    // The break is released and, after ATCN, the modem is back in transparent mode.
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);
    UnregisterSimModem("reset-9600");
}

}  // namespace
