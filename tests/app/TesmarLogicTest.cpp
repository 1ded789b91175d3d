// The main window's logic: status line, title, tab change into the shared modem exchange,
// the USB adapter path and the port and baud menus.
#include "app/TesmarLogic.h"

#include <gtest/gtest.h>

#include "app/TesmarApp.h"
#include "pcsettings/ComPortSetup.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace {

class TesmarLogicTest : public ::testing::Test {
  protected:
    // pc reads the ports member through the lambda at each call. pc and logic are declared after
    // folder, ports and app, which they use here, so moving them earlier would use those members
    // before they are set.
    TesmarLogicTest() : pc([this] { return ports; }, folder / "Setup.ini"), logic(pc, app) {}

    void SetUp() override {
        // TheApp is one object shared by every test, so its flags are reset both before and after
        // each test. pc must be started before logic.
        TheApp().ResetFlags();
        pc.Start();
        logic.Start();
    }
    void TearDown() override { TheApp().ResetFlags(); }

    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder folder;
    std::vector<std::string> ports = {"USB Serial Port (/dev/ttyUSB0)",
                                      "Halden Varro Pendrel (/dev/ttyUSB1)"};
    CTesmarApp& app = TheApp();
    CComPortSetup pc;
    CTesmarLogic logic;
};

TEST_F(TesmarLogicTest, StatusTextAndTitle) {
    pc.SelectBaud(115200);
    pc.SetDataBits("8");
    pc.SetParity("EVEN");
    pc.SetStopBits("1");
    pc.SetFlowControl("HARDWARE");
    // The status reads as baud, then data bits, the parity's first letter and stop bits, then the
    // flow mode. HARDWARE shows as HW.
    EXPECT_EQ(logic.PortStatus(), " 115200 8-E-1  FLOW:HW  ");

    // " Xon / Xoff" shows as SW, and a stop-bits value of "1.5" is kept as written.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"9600", "7", "MARK", "2", " Xon / Xoff"}, " 9600 7-M-2  FLOW:SW  "},
        {{"1200", "8", "SPACE", "1.5", "NONE"}, " 1200 8-S-1.5  FLOW:NONE  "},
        {{"19200", "8", "ODD", "1", "NONE"}, " 19200 8-O-1  FLOW:NONE  "},
    };
    for (const auto& [texts, status] : cases) {
        pc.SetBaud(texts[0]);
        pc.SetDataBits(texts[1]);
        pc.SetParity(texts[2]);
        pc.SetStopBits(texts[3]);
        pc.SetFlowControl(texts[4]);
        EXPECT_EQ(logic.PortStatus(), status);
    }

    // The title takes the path inside the parentheses of the chosen entry.
    EXPECT_EQ(logic.Title(), "[/dev/ttyUSB0] Korvane");  // the first entry, chosen at start
    pc.SelectPort(1);
    EXPECT_EQ(logic.Title(), "[/dev/ttyUSB0] Korvane");  // the next tab change applies it
    logic.ChangeTab(kTabModemConfiguration);
    EXPECT_EQ(logic.Title(), "[/dev/ttyUSB1] Korvane");
    // Selecting -1 means no port, which the title shows as NONE once a tab change applies it.
    pc.SelectPort(-1);
    logic.ChangeTab(kTabModemConfiguration);
    EXPECT_EQ(logic.Title(), "[NONE] Korvane");
    // The version is shown in hex, so 0x10A5 appears as "10A5".
    logic.ShowModemVersion(0x10A5);
    EXPECT_EQ(logic.StatusLine(), logic.PortStatus() + " Ver:10A5");
    logic.ShowModemStatus("Reading");
    EXPECT_EQ(logic.StatusLine(), logic.PortStatus() + "  Reading");
    // Refreshing drops any version or status suffix.
    logic.RefreshPortStatus();
    EXPECT_EQ(logic.StatusLine(), logic.PortStatus());
}

TEST_F(TesmarLogicTest, TabChangeAppliesThePcSettingsToTheSharedRadio) {
    pc.SelectPort(1);
    pc.SelectBaud(38400);
    pc.SetParity("ODD");
    pc.SetCommandChar("*");
    // An empty guard-time text becomes 10. A response time-out of 0 becomes 1000, and guard time
    // after takes the same value.
    pc.SetGuardTimeBefore("");
    pc.SetResponseTimeout(0);
    pc.SetApiMode(true);
    pc.SetApiEscape(true);
    logic.ChangeTab(kTabTerminal);

    CRadio& radio = logic.Radio();
    EXPECT_EQ(radio.PortName(), "/dev/ttyUSB1");
    EXPECT_EQ(radio.PortSettings().baudRate, 38400u);
    EXPECT_EQ(radio.PortSettings().parity, kParityOdd);
    EXPECT_EQ(radio.CommandChar(), '*');
    EXPECT_EQ(radio.GuardTimeBefore(), 10);   // empty text
    EXPECT_EQ(radio.GuardTimeAfter(), 1000);  // the response time-out, 1000 for 0
    EXPECT_EQ(radio.ResponseTimeout(), 1000u);
    EXPECT_TRUE(radio.ApiMode());
    EXPECT_TRUE(radio.ApiEscaping());
    EXPECT_EQ(logic.CurrentTab(), kTabTerminal);

    // A change to the PC Settings tab also pushes the settings to the radio.
    pc.SetApiMode(false);
    logic.ChangeTab(kTabPcSettings);
    EXPECT_FALSE(radio.ApiMode());
}

TEST_F(TesmarLogicTest, UsbAdapterPathCyclesAndResetsOffTheTerminalTab) {
    // The callback ties pc's adapter detection to logic, so selecting a port shows or hides the
    // button.
    pc.SetUsbAdapterCallback([this](bool show) { logic.SetUsbAdapterPresent(show); });
    pc.SelectPort(0);
    EXPECT_EQ(logic.UsbAdapterPath(), UsbPath::Hidden);
    EXPECT_EQ(logic.UsbButtonLabel(), "");
    pc.SelectPort(1);  // the Pendrel adapter
    EXPECT_EQ(logic.UsbButtonLabel(), "Merrow");
    EXPECT_EQ(logic.Radio().Port().RtsMode(), 0);
    EXPECT_EQ(logic.Radio().Port().DtrMode(), 1);

    logic.ChangeTab(kTabModemConfiguration);
    std::vector<std::string> labels;
    // Off the terminal tab, the button toggles between two states only.
    for (int i = 0; i < 3; ++i) {
        logic.PressUsbButton();
        labels.push_back(logic.UsbButtonLabel());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Varro", "Merrow", "Varro"}));

    logic.ChangeTab(kTabTerminal);
    labels.clear();
    // On the terminal tab it cycles through four states. Two presses from "Varro" reach "ME DOUT",
    // where RTS is 1.
    for (int i = 0; i < 4; ++i) {
        logic.PressUsbButton();
        labels.push_back(logic.UsbButtonLabel());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"VA DOUT", "ME DOUT", "Merrow", "Varro"}));
    logic.PressUsbButton();
    logic.PressUsbButton();
    ASSERT_EQ(logic.UsbButtonLabel(), "ME DOUT");
    EXPECT_EQ(logic.Radio().Port().RtsMode(), 1);
    EXPECT_EQ(logic.Radio().Port().DtrMode(), 1);
    // Leaving the terminal tab resets the button to "Merrow" with RTS back at 0.
    logic.ChangeTab(kTabRangeTest);
    EXPECT_EQ(logic.UsbButtonLabel(), "Merrow");
    EXPECT_EQ(logic.Radio().Port().RtsMode(), 0);
    EXPECT_EQ(logic.Radio().Port().DtrMode(), 1);

    pc.SelectPort(0);
    EXPECT_EQ(logic.UsbAdapterPath(), UsbPath::Hidden);
    // A port without the adapter sets RTS and DTR to 2.
    EXPECT_EQ(logic.Radio().Port().RtsMode(), 2);
    EXPECT_EQ(logic.Radio().Port().DtrMode(), 2);
}

TEST_F(TesmarLogicTest, PortAndBaudMenus) {
    // On the PC Settings tab the menus are not offered, and a menu command is ignored.
    EXPECT_FALSE(logic.MenusOffered());  // not on the PC Settings tab
    logic.MenuCommand(kBaudCommandFirst + 7);
    EXPECT_EQ(pc.Baud(), "9600");

    logic.ChangeTab(kTabModemConfiguration);
    ASSERT_TRUE(logic.MenusOffered());
    EXPECT_EQ(logic.PortMenu(), ports);
    EXPECT_EQ(logic.BaudMenu().size(), 9u);
    // The baud menu has 9 entries, with 9600 at index 3 and 115200 at index 7.
    EXPECT_EQ(logic.CheckedBaud(), 3);  // 9600
    logic.MenuCommand(kBaudCommandFirst + 7);
    EXPECT_EQ(pc.Baud(), "115200");
    EXPECT_EQ(logic.CheckedBaud(), 7);
    EXPECT_EQ(logic.Radio().PortSettings().baudRate, 115200u);
    logic.MenuCommand(kPortCommandFirst + 1);
    EXPECT_EQ(logic.CheckedPort(), 1);
    EXPECT_EQ(logic.Radio().PortName(), "/dev/ttyUSB1");
    EXPECT_EQ(logic.Title(), "[/dev/ttyUSB1] Korvane");
    // An index past the port list is ignored, and the checked port stays as it was.
    logic.MenuCommand(kPortCommandFirst + 5);  // no such entry
    EXPECT_EQ(logic.CheckedPort(), 1);
}

TEST_F(TesmarLogicTest, CloseWritesSetupIni) {
    pc.SelectPort(1);
    pc.SelectBaud(57600);
    logic.Close();
    // Close saves the whole list entry as CurrentPort, along with the chosen baud.
    EXPECT_NE(folder.ReadFile("Setup.ini").find("CurrentPort=Halden Varro Pendrel (/dev/ttyUSB1)"),
              std::string::npos);
    EXPECT_NE(folder.ReadFile("Setup.ini").find("Baud=57600"), std::string::npos);
}

TEST(TesmarLogicStart, NoPortsGiveAnEmptyPortNameOnThePcSettingsTab) {
    CTempFolder folder;
    CComPortSetup pc([] { return std::vector<std::string>{}; }, folder / "Setup.ini");
    CTesmarLogic logic(pc, TheApp());
    pc.Start();
    logic.Start();
    // With no ports, logic stays on the PC Settings tab and the radio has no port name.
    EXPECT_EQ(logic.CurrentTab(), kTabPcSettings);
    EXPECT_EQ(logic.Radio().PortName(), "");
}

TEST(TesmarLogicStart, TheNoneEntryIsSelectedFirst) {
    CTempFolder folder;
    CComPortSetup pc(
        [] {
            return std::vector<std::string>{"A (/dev/ttyS0)", "NONE", "B (/dev/ttyS1)"};
        },
        folder / "Setup.ini");
    CTesmarLogic logic(pc, TheApp());
    pc.Start();
    logic.Start();
    // With nothing saved, the "NONE" entry is chosen over the first entry, and it gives an empty
    // port name.
    EXPECT_EQ(pc.SelectedPort(), 1);
    EXPECT_EQ(logic.Radio().PortName(), "");

    // A port saved in Setup.ini stays chosen.
    folder.WriteFile("Setup.ini", "[RADIO1]\r\nCurrentPort=B (/dev/ttyS1)\r\n");
    pc.Start();
    logic.Start();
    EXPECT_EQ(pc.SelectedPort(), 2);
    EXPECT_EQ(logic.Radio().PortName(), "/dev/ttyS1");
}

}  // namespace
