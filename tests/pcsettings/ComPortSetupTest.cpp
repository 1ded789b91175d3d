// PC Settings logic: port settings, command timing, port names, the USB adapter rule, the
// API flags, Setup.ini through the tab, user ports and the network page hook.
#include "pcsettings/ComPortSetup.h"

#include <gtest/gtest.h>

#include "app/TesmarApp.h"
#include "pcsettings/ComPortSetupView.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace {

// Each entry is a description followed by the port name in parentheses; GetPortName returns that
// name. The third entry matches the rule for the USB adapter button.
const std::vector<std::string> kPorts = {
    "Communications Port (/dev/ttyS0)",
    "FTDI FT232R USB UART (/dev/ttyUSB0)",
    "Quorvex Varro Pendrel (/dev/ttyUSB1)",
};

class ComPortSetupTest : public ::testing::Test {
  protected:
    // The tab writes flags held by the application object, so they are cleared on both sides of
    // each test.
    void SetUp() override { TheApp().ResetFlags(); }
    void TearDown() override { TheApp().ResetFlags(); }

    // A tab over the given ports whose Setup.ini lies in a temporary folder.
    CComPortSetup MakeSetup(std::vector<std::string> ports = kPorts) {
        // The lambda copies the list, so the tab sees the same ports on every call.
        return CComPortSetup([ports] { return ports; }, home_ / "Setup.ini");
    }

    CTempFolder home_;
};

// Counts each notification, so a test can check which changes reached the view and how often.
struct SRecordingView : CComPortSetupView {
    void PortListChanged() override { ++ports; }
    void ValuesChanged() override { ++values; }
    void PagesChanged() override { ++pages; }
    int ports = 0, values = 0, pages = 0;
};

}  // namespace

TEST_F(ComPortSetupTest, StartsWithTheDefaults) {
    CComPortSetup setup = MakeSetup();
    setup.Start();
    EXPECT_EQ(setup.Ports(), kPorts);
    // -1 means no port is selected.
    EXPECT_EQ(setup.SelectedPort(), -1);
    EXPECT_EQ(setup.Baud(), "9600");
    EXPECT_EQ(setup.FlowControl(), "NONE");
    EXPECT_EQ(setup.DataBits(), "8");
    EXPECT_EQ(setup.Parity(), "NONE");
    EXPECT_EQ(setup.StopBits(), "1");
    EXPECT_EQ(setup.CommandChar(), "+");
    EXPECT_EQ(setup.CommandCharHex(), "2B");
    EXPECT_EQ(setup.GuardTimeBefore(), "1000");
    EXPECT_EQ(setup.GuardTimeAfter(), "1000");
    EXPECT_EQ(setup.ResponseTimeoutValue(), 1000u);
    EXPECT_EQ(setup.CurrentPage(), SetupPage::HostSetup);

    SPortSettings expected;
    expected.baudRate = 9600;
    // Apart from the baud rate and RTS enable, the expected value keeps SPortSettings' own
    // defaults.
    expected.rtsControl = kRtsEnable;
    EXPECT_EQ(setup.GetPortSettings(), expected);
}

TEST_F(ComPortSetupTest, PortSettingsFromTheTexts) {
    struct Case {
        const char* baud;
        const char* flow;
        const char* dataBits;
        const char* parity;
        const char* stopBits;
        SPortSettings expected;
    };
    // One Xon/Xoff choice sets both directions; RTS is enabled in every case.
    auto settings = [](std::uint32_t baud, bool cts, bool xon, std::uint8_t bits,
                       std::uint8_t parity, std::uint8_t stop) {
        SPortSettings s;
        s.baudRate = baud;
        s.ctsOutFlow = cts;
        s.xonXoffOut = xon;
        s.xonXoffIn = xon;
        s.rtsControl = kRtsEnable;
        s.dataBits = bits;
        s.parity = parity;
        s.stopBits = stop;
        return s;
    };
    // The flow text " Xon / Xoff" has a leading blank, as the list holds it. An empty baud text
    // gives a rate of 0.
    const Case cases[] = {
        {"9600", "NONE", "8", "NONE", "1", settings(9600, false, false, 8, kParityNone, kStopOne)},
        {"115200", "HARDWARE", "8", "EVEN", "1",
         settings(115200, true, false, 8, kParityEven, kStopOne)},
        {"1200", " Xon / Xoff", "7", "ODD", "2",
         settings(1200, false, true, 7, kParityOdd, kStopTwo)},
        {"230400", "NONE", "5", "MARK", "1.5",
         settings(230400, false, false, 5, kParityMark, kStopOneAndHalf)},
        {"57600", "HARDWARE", "6", "SPACE", "2",
         settings(57600, true, false, 6, kParitySpace, kStopTwo)},
        {"250000", " Xon / Xoff", "8", "NONE", "1",
         settings(250000, false, true, 8, kParityNone, kStopOne)},
        {"", "NONE", "8", "NONE", "1", settings(0, false, false, 8, kParityNone, kStopOne)},
    };
    CComPortSetup setup = MakeSetup();
    setup.Start();
    for (const Case& c : cases) {
        // Each case starts from other values so that every field is really set.
        setup.SetFlowControl("HARDWARE");
        setup.SetParity("SPACE");
        setup.SetStopBits("1.5");
        setup.SetBaud(c.baud);
        setup.SetFlowControl(c.flow);
        setup.SetDataBits(c.dataBits);
        setup.SetParity(c.parity);
        setup.SetStopBits(c.stopBits);
        EXPECT_EQ(setup.GetPortSettings(), c.expected)
            << c.baud << "/" << c.flow << "/" << c.dataBits << "/" << c.parity << "/" << c.stopBits;
    }
}

// A text outside its list leaves the old value, so a missing blank or a lower-case parity is
// refused. A baud given as a number is taken.
TEST_F(ComPortSetupTest, TextsOutsideTheListsAreNotTaken) {
    CComPortSetup setup = MakeSetup();
    setup.Start();
    setup.SetFlowControl("Xon / Xoff");  // without its leading blank
    setup.SetDataBits("9");
    setup.SetParity("even");
    setup.SetStopBits("3");
    EXPECT_EQ(setup.FlowControl(), "NONE");
    EXPECT_EQ(setup.DataBits(), "8");
    EXPECT_EQ(setup.Parity(), "NONE");
    EXPECT_EQ(setup.StopBits(), "1");
    setup.SelectBaud(38400);
    EXPECT_EQ(setup.Baud(), "38400");
}

TEST_F(ComPortSetupTest, CommandTiming) {
    struct Case {
        const char* guardBefore;
        const char* commandChar;
        std::uint32_t responseTimeout;
        std::uint16_t after;
        std::uint16_t before;
        char character;
    };
    // Traces: an empty guard time gives 10, "99999" is clamped to 0xFFFF and "x" gives 0. An empty
    // command character falls back to '+'. The after guard time follows the response time-out:
    // 100000 is clamped to 0xFFFF and 0 gives 1000.
    const Case cases[] = {
        {"1000", "+", 1000, 1000, 1000, '+'}, {"", "+", 1000, 1000, 10, '+'},
        {"250", "", 1000, 1000, 250, '+'},    {"250", "#", 0, 1000, 250, '#'},
        {"20", "a", 3000, 3000, 20, 'a'},     {"0", "+", 100000, 0xFFFF, 0, '+'},
        {"99999", "+", 1, 1, 0xFFFF, '+'},    {"x", "+", 1000, 1000, 0, '+'},
    };
    CComPortSetup setup = MakeSetup();
    setup.Start();
    for (const Case& c : cases) {
        setup.SetGuardTimeBefore(c.guardBefore);
        setup.SetGuardTimeAfter("5");  // shown only, never used
        setup.SetCommandChar(c.commandChar);
        setup.SetResponseTimeout(c.responseTimeout);
        SCommandTiming timing = setup.GetCommandTiming();
        EXPECT_EQ(timing.guardTimeAfter, c.after) << c.guardBefore << "/" << c.responseTimeout;
        EXPECT_EQ(timing.guardTimeBefore, c.before) << c.guardBefore;
        EXPECT_EQ(timing.commandChar, c.character) << c.commandChar;
        // ResponseTimeoutValue keeps what was set, 0 included; only GetResponseTimeout replaces 0
        // with 1000.
        EXPECT_EQ(setup.ResponseTimeoutValue(), c.responseTimeout);
    }
    setup.SetResponseTimeout(0);
    EXPECT_EQ(setup.GetResponseTimeout(), 1000u);
    setup.SetResponseTimeout(250);
    EXPECT_EQ(setup.GetResponseTimeout(), 250u);
}

TEST_F(ComPortSetupTest, CommandCharacterAndItsHexText) {
    // The hex text is the first byte in two upper-case digits, so "\xE9" gives "E9" and "xyz"
    // keeps only 'x' ("78"). An empty text gives an empty hex.
    const std::pair<const char*, const char*> cases[] = {
        {"+", "2B"}, {"", ""}, {"A", "41"}, {"\x1B", "1B"}, {"\xE9", "E9"}, {"xyz", "78"},
    };
    CComPortSetup setup = MakeSetup();
    setup.Start();
    for (auto [text, hex] : cases) {
        setup.SetCommandChar(text);
        EXPECT_EQ(setup.CommandCharHex(), hex) << text;
        EXPECT_LE(setup.CommandChar().size(), 1u);
    }
}

TEST_F(ComPortSetupTest, PortNameOfTheSelectedEntry) {
    struct Case {
        std::vector<std::string> ports;
        int select;
        bool found;
        const char* name;
    };
    // An index of -1, an index past the end or an entry with no parentheses ("NONE") finds
    // nothing. Any text in the parentheses counts as a name, "sim:varro" included.
    const Case cases[] = {
        {kPorts, 1, true, "/dev/ttyUSB0"},
        {kPorts, 0, true, "/dev/ttyS0"},
        {kPorts, -1, false, ""},
        {kPorts, 7, false, ""},
        {{"NONE", "USB Serial Port (/dev/ttyUSB0)"}, 0, false, ""},
        {{"User (/dev/ttyUSB3)"}, 0, true, "/dev/ttyUSB3"},
        {{"Simulated Varro (sim:varro)"}, 0, true, "sim:varro"},
        {{}, 0, false, ""},
    };
    for (const Case& c : cases) {
        CComPortSetup setup = MakeSetup(c.ports);
        setup.Start();
        setup.SelectPort(c.select);
        // Starts as "stale" to show that a failed lookup clears the name.
        std::string name = "stale";
        EXPECT_EQ(setup.GetPortName(name), c.found) << c.select;
        EXPECT_EQ(name, c.name) << c.select;
    }
}

TEST_F(ComPortSetupTest, MachineWithoutPortsGivesAnEmptyListAndName) {
    CComPortSetup setup = MakeSetup({});
    setup.Start();
    EXPECT_TRUE(setup.Ports().empty());
    EXPECT_EQ(setup.SelectedPort(), -1);
    std::string name = "stale";
    EXPECT_FALSE(setup.GetPortName(name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(setup.SelectedEntry(), "");
}

TEST_F(ComPortSetupTest, PendrelAdapterShowsTheUsbButton) {
    // The cases show the button follows the description ending in "Varro Pendrel", whatever the
    // maker and with or without a port name; "Pendrel 2" does not qualify.
    const std::pair<const char*, bool> cases[] = {
        {"Quorvex Varro Pendrel (/dev/ttyUSB1)", true},
        {"Halden Varro Pendrel (/dev/ttyUSB2)", true},
        {"Quorvex Varro Pendrel", true},
        {"Quorvex Varro Pendrel 2 (/dev/ttyUSB3)", false},
        {"Quorvex JIG-U Development B...(/dev/ttyUSB4)", false},
        {"FTDI FT232R USB UART (/dev/ttyUSB0)", false},
    };
    std::vector<std::string> ports;
    for (auto [entry, show] : cases)
        ports.emplace_back(entry);
    CComPortSetup setup = MakeSetup(ports);
    std::vector<bool> told;
    setup.SetUsbAdapterCallback([&told](bool show) { told.push_back(show); });
    setup.Start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        told.clear();
        setup.SelectPort(static_cast<int>(i));
        ASSERT_EQ(told.size(), 1u) << cases[i].first;  // told at every selection
        EXPECT_EQ(told[0], cases[i].second) << cases[i].first;
    }
    told.clear();
    // Clearing the selection also reports, with false.
    setup.SelectPort(-1);
    EXPECT_EQ(told, std::vector<bool>{false});
}

TEST_F(ComPortSetupTest, CheckBoxesSetTheApplicationFlags) {
    CComPortSetup setup = MakeSetup();
    setup.Start();
    EXPECT_FALSE(setup.ApiMode());
    EXPECT_FALSE(setup.ApiEscapeEnabled());

    setup.SetApiMode(true);
    EXPECT_EQ(TheApp().apiMode, 1);
    // The escape box is enabled only while API mode is on; the flags are stored as 1 or 0.
    EXPECT_TRUE(setup.ApiEscapeEnabled());
    setup.SetApiEscape(true);
    EXPECT_EQ(TheApp().apiEscape, 1);
    setup.SetNoBaudChange(true);
    EXPECT_EQ(TheApp().noBaudChange, 1);

    setup.SetApiMode(false);
    EXPECT_EQ(TheApp().apiMode, 0);
    EXPECT_FALSE(setup.ApiEscapeEnabled());
    EXPECT_TRUE(setup.ApiEscape());  // disabling the box keeps its state
    setup.SetNoBaudChange(false);
    EXPECT_EQ(TheApp().noBaudChange, 0);

    // Flags set on the command line (/AP2) show on the tab.
    TheApp().apiMode = 1;
    TheApp().apiEscape = 1;
    // A tab started after the flags are set shows them, with the escape box enabled.
    CComPortSetup other = MakeSetup();
    other.Start();
    EXPECT_TRUE(other.ApiMode());
    EXPECT_TRUE(other.ApiEscape());
    EXPECT_TRUE(other.ApiEscapeEnabled());
}

TEST_F(ComPortSetupTest, SettingsSaveAndLoadThroughTheTab) {
    CComPortSetup setup = MakeSetup();
    setup.Start();
    ASSERT_EQ(setup.AddUserPort("ttyUSB7"), UserPortAdd::Added);
    ASSERT_EQ(setup.AddUserPort("/dev/rfcomm0"), UserPortAdd::Added);
    setup.SelectPort(1);
    setup.SetBaud("115200");
    setup.SetFlowControl(" Xon / Xoff");
    setup.SetDataBits("7");
    setup.SetParity("MARK");
    setup.SetStopBits("1.5");
    // SaveSettings returns false on success; the second save below shows true on failure.
    ASSERT_FALSE(setup.SaveSettings("RADIO1"));
    // User ports are saved as PORT0, PORT1, and so on. CurrentPort holds the whole entry text.
    // Every line ends in CR LF.
    EXPECT_EQ(home_.ReadFile("Setup.ini"),
              "[RADIO1]\r\nPORT0=User (/dev/ttyUSB7)\r\nPORT1=User (/dev/rfcomm0)\r\n"
              "CurrentPort=FTDI FT232R USB UART (/dev/ttyUSB0)\r\nBaud=115200\r\n"
              "FlowCnt= Xon / Xoff\r\nDataBits=7\r\nParity=MARK\r\nStopBits=1.5\r\n");

    CComPortSetup next = MakeSetup();
    next.Start();
    std::vector<std::string> withUserPorts = kPorts;
    withUserPorts.push_back("User (/dev/ttyUSB7)");
    withUserPorts.push_back("User (/dev/rfcomm0)");
    // Saved user ports are appended after the system ports, in their saved order.
    EXPECT_EQ(next.Ports(), withUserPorts);
    EXPECT_EQ(next.SelectedEntry(), "FTDI FT232R USB UART (/dev/ttyUSB0)");
    EXPECT_EQ(next.Baud(), "115200");
    EXPECT_EQ(next.FlowControl(), " Xon / Xoff");
    EXPECT_EQ(next.DataBits(), "7");
    EXPECT_EQ(next.Parity(), "MARK");
    EXPECT_EQ(next.StopBits(), "1.5");
    EXPECT_EQ(next.UserPorts().Entries(),
              (std::vector<std::string>{"User (/dev/ttyUSB7)", "User (/dev/rfcomm0)"}));
}

TEST_F(ComPortSetupTest, LoadingKeepsWhatTheFileCannotGive) {
    struct Case {
        const char* file;
        int selected;
        const char* baud;
        const char* parity;
    };
    // With no CurrentPort the section's values are not taken. An unknown CurrentPort leaves
    // nothing selected but its Baud is still read. A lower-case "odd" is refused. A section named
    // otherwise is ignored.
    const Case cases[] = {
        {"", -1, "9600", "NONE"},
        {"[RADIO1]\r\nBaud=19200\r\nParity=ODD\r\n", -1, "9600", "NONE"},  // no CurrentPort
        {"[RADIO1]\r\nCurrentPort=Gone (/dev/ttyUSB9)\r\nBaud=19200\r\n", -1, "19200", "NONE"},
        {"[RADIO1]\r\nCurrentPort=Communications Port (/dev/ttyS0)\r\nParity=odd\r\n", 0, "9600",
         "NONE"},
        {"[OTHER]\r\nCurrentPort=Communications Port (/dev/ttyS0)\r\nParity=EVEN\r\n", -1, "9600",
         "NONE"},
        {"[RADIO1]\r\nCurrentPort=Quorvex Varro Pendrel (/dev/ttyUSB1)\r\nParity=EVEN\r\n", 2,
         "9600", "EVEN"},
    };
    for (const Case& c : cases) {
        home_.WriteFile("Setup.ini", c.file);
        CComPortSetup setup = MakeSetup();
        setup.Start();
        EXPECT_EQ(setup.SelectedPort(), c.selected) << c.file;
        EXPECT_EQ(setup.Baud(), c.baud) << c.file;
        EXPECT_EQ(setup.Parity(), c.parity) << c.file;
    }
}

TEST_F(ComPortSetupTest, SaveCreatesTheHomeFolderAndReportsFailures) {
    // Missing folders above Setup.ini are created on save.
    CComPortSetup setup([] { return kPorts; }, home_ / "new" / "home" / "Setup.ini");
    setup.Start();
    EXPECT_FALSE(setup.SaveSettings("RADIO1"));
    EXPECT_NE(home_.ReadFile("new/home/Setup.ini").find("[RADIO1]"), std::string::npos);

    home_.WriteFile("file", "x");
    // A file stands where a folder is needed, so the save fails and returns true.
    CComPortSetup blocked([] { return kPorts; }, home_ / "file" / "Setup.ini");
    blocked.Start();
    EXPECT_TRUE(blocked.SaveSettings("RADIO1"));
}

TEST_F(ComPortSetupTest, UserPortsJoinAndLeaveThePortList) {
    std::vector<std::string> ports = kPorts;
    // A system entry containing "User" appears on the user page but cannot be deleted.
    ports.push_back("Maker User Port (/dev/ttyACM0)");  // a system entry containing "User"
    CComPortSetup setup = MakeSetup(ports);
    setup.Start();
    EXPECT_EQ(setup.UserPorts().Entries(),
              std::vector<std::string>{"Maker User Port (/dev/ttyACM0)"});
    setup.Start();  // a second start fills the page afresh
    EXPECT_EQ(setup.UserPorts().Entries().size(), 1u);

    EXPECT_EQ(setup.AddUserPort(""), UserPortAdd::Ignored);
    // A bare name gets "/dev/" in front and becomes "User (/dev/ttyUSB3)", so the full path given
    // next is a duplicate.
    EXPECT_EQ(setup.AddUserPort("ttyUSB3"), UserPortAdd::Added);
    EXPECT_EQ(setup.AddUserPort("/dev/ttyUSB3"), UserPortAdd::Duplicate);
    EXPECT_EQ(setup.AddUserPort("ttyS4"), UserPortAdd::Added);
    ASSERT_EQ(setup.Ports().size(), ports.size() + 2);
    EXPECT_EQ(setup.Ports()[ports.size()], "User (/dev/ttyUSB3)");
    EXPECT_EQ(setup.Ports()[ports.size() + 1], "User (/dev/ttyS4)");

    setup.SelectPort(static_cast<int>(ports.size()));
    std::string name;
    EXPECT_TRUE(setup.GetPortName(name));
    EXPECT_EQ(name, "/dev/ttyUSB3");

    // The page shows its array when it is shown; delete the first user entry.
    setup.ShowPage(SetupPage::UserComPorts);
    // Three items: the system "User" entry and the two added ports.
    ASSERT_EQ(setup.UserPorts().Items().size(), 3u);
    setup.SelectUserPort(0);
    EXPECT_FALSE(setup.UserPorts().CanDelete());  // a system entry
    setup.DeleteUserPort();
    EXPECT_EQ(setup.UserPorts().Items().size(), 3u);
    setup.SelectUserPort(1);
    EXPECT_TRUE(setup.UserPorts().CanDelete());
    setup.DeleteUserPort();
    EXPECT_EQ(setup.UserPorts().LastDeleted(), "User (/dev/ttyUSB3)");
    EXPECT_EQ(setup.UserPorts().Selected(), 0);  // the entry before the removed one
    EXPECT_EQ(setup.SelectedPort(), 0);          // the tab selects its first entry
    ASSERT_EQ(setup.Ports().size(), ports.size() + 1);
    EXPECT_EQ(setup.Ports().back(), "User (/dev/ttyS4)");
}

TEST_F(ComPortSetupTest, LeavingTheNetworkPageWithChangesWarns) {
    struct Case {
        bool modified;
        SetupPage from;
        SetupPage to;
        bool warned;
    };
    // Only leaving the Network Interface page for another page with changes warns; the page
    // changes either way.
    const Case cases[] = {
        {true, SetupPage::NetworkInterface, SetupPage::HostSetup, true},
        {true, SetupPage::NetworkInterface, SetupPage::UserComPorts, true},
        {true, SetupPage::NetworkInterface, SetupPage::NetworkInterface, false},
        {false, SetupPage::NetworkInterface, SetupPage::HostSetup, false},
        {true, SetupPage::HostSetup, SetupPage::UserComPorts, false},
        {true, SetupPage::UserComPorts, SetupPage::NetworkInterface, false},
    };
    for (const Case& c : cases) {
        CScriptedHost host;
        // Messages go to this host for as long as the scope lives.
        CHostScope scope(host);
        CComPortSetup setup = MakeSetup();
        setup.Start();
        setup.SetNetworkChangesCheck([&c] { return c.modified; });
        setup.ShowPage(c.from);
        setup.ShowPage(c.to);
        EXPECT_EQ(setup.CurrentPage(), c.to);
        std::vector<SRecordedMessage> messages = host.Messages();
        ASSERT_EQ(messages.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(messages[0].text,
                      "Ethernet com port settings have been modified.  Use the 'Apply' button "
                      "to save changes.");
            EXPECT_EQ(messages[0].caption, "Changes detected");
        }
    }
}

TEST_F(ComPortSetupTest, TellsItsViewWhatChanged) {
    CComPortSetup setup = MakeSetup();
    SRecordingView view;
    setup.SetView(&view);
    setup.Start();
    EXPECT_GT(view.ports, 0);
    EXPECT_GT(view.values, 0);
    EXPECT_GT(view.pages, 0);

    // Resets the counters so the single notifications below can be counted.
    view = {};
    setup.SetCommandChar("#");
    EXPECT_EQ(view.values, 1);
    setup.SelectPort(2);
    EXPECT_EQ(view.ports, 1);
    // Adding a user port changes both the port list and the user page.
    setup.AddUserPort("ttyUSB5");
    EXPECT_EQ(view.ports, 2);
    EXPECT_EQ(view.pages, 1);
    // Once the view is detached, changes reach no one and the counts stay as they were.
    setup.SetView(nullptr);
    setup.SetBaud("1200");
    EXPECT_EQ(view.values, 1);
}

// A port saved by its by-id link is found again when the adapter comes back under another
// ttyUSB number and its entry reads differently.
TEST_F(ComPortSetupTest, PortSavedByItsStableNameIsFoundAgain) {
    // Both entries name the same by-id link. Index 1 in the second list is a different adapter, so
    // only matching the link finds the moved entry.
    const std::string link = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0";
    CComPortSetup before = MakeSetup({"Communications Port (/dev/ttyS0)",
                                      "FTDI FT232R USB UART [0403:6001] ttyUSB0 (" + link + ")"});
    before.Start();
    before.SelectPort(1);
    ASSERT_FALSE(before.SaveSettings("RADIO1"));

    const std::string moved = "FTDI FT232R USB UART [0403:6001] ttyUSB3 (" + link + ")";
    CComPortSetup after =
        MakeSetup({"Communications Port (/dev/ttyS0)",
                   "Other Adapter [067b:2303] ttyUSB0 (/dev/serial/by-id/x)", moved});
    after.Start();
    EXPECT_EQ(after.SelectedEntry(), moved);
}

namespace {

TEST_F(ComPortSetupTest, RefreshKeepsUserEntriesAndTheSelection) {
    std::vector<std::string> ports = kPorts;
    // The list is captured by reference, so entries pushed later show up on refresh.
    CComPortSetup setup([&ports] { return ports; }, home_ / "Setup.ini");
    SRecordingView view;
    setup.SetView(&view);
    setup.Start();
    // Whatever entry this makes, it is checked only by its "User " prefix.
    setup.AddUserPort("7");
    const std::string user = setup.Ports().back();
    ASSERT_EQ(user.rfind("User ", 0), 0u);
    setup.SelectPort(1);
    // A port applied on the Network Interface page comes into the list.
    ports.push_back("Ethernet Com Port COM3 (tcp:10.0.0.5:3001)");
    const int before = view.ports;
    // System entries come first and user entries after them, and the selection is kept by its
    // entry text.
    setup.RefreshPorts();
    EXPECT_GT(view.ports, before);
    ASSERT_EQ(setup.Ports().size(), 5u);
    EXPECT_EQ(setup.Ports()[3], "Ethernet Com Port COM3 (tcp:10.0.0.5:3001)");
    EXPECT_EQ(setup.Ports()[4], user);
    EXPECT_EQ(setup.SelectedEntry(), kPorts[1]);
    setup.SelectPort(3);
    std::string name;
    ASSERT_TRUE(setup.GetPortName(name));
    EXPECT_EQ(name, "tcp:10.0.0.5:3001");
}

}  // namespace
