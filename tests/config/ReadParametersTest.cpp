// Read end to end: the tab's logic against the simulated modem on a real pty, the tree
// coloured by comparison with the defaults, the non-AT block, and every failure's text.
#include "config/AdvancedConfigure.h"

#include <gtest/gtest.h>

#include <memory>

#include "modem/Radio.h"
#include "sim/DescriptorParams.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"
#include "support/PtyPair.h"
#include "support/ScriptedHost.h"
#include "support/ScriptedPeer.h"
#include "support/ShareFolder.h"
#include "support/TempFolder.h"
#include "support/UnexpectedWindows.h"

namespace fs = std::filesystem;

namespace {

// The tab and the simulated modem read this one descriptor, so the modem's parameters and defaults
// match the tab's.
const fs::path kDescriptor = ShareFolder() / "update/varro/varro24_10a5.mxi";

// Returns the first parameter with that command, or nullptr when the model has none.
const ModemParameter* Find(const CParameterModel& model, const std::string& command) {
    for (const ModemParameter& p : model.Parameters())
        if (p.command == command)
            return &p;
    return nullptr;
}

// Searches by display name. Non-AT block entries all have the command "::", so only their name
// tells them apart.
const ModemParameter* FindByName(const CParameterModel& model, const std::string& name) {
    for (const ModemParameter& p : model.Parameters())
        if (p.name == name)
            return &p;
    return nullptr;
}

// Reads the colour of the parameter's tree item. p must not be null.
Colour ColourOf(const CParameterModel& model, const ModemParameter* p) {
    return model.Tree().ColourOf(p->treeItem);
}

class ReadParameters : public ::testing::Test {
  protected:
    // InitTab is not called here. It waits for Connect, so the radio's port and rate are set
    // before the tab starts.
    ReadParameters() : tab(radio, nullptr) {
        // A modem that stops answering fails the test at the Action Required prompt.
        host.onDispatch = FailOnMessageWindows(host);
        fs::create_directories(home / "update/varro");
        fs::copy_file(kDescriptor, home / "update/varro/varro24_10a5.mxi");
        tab.SetFolders(SDescriptorFolders{home.Path(), {}, {}, false});
    }

    // The simulated modem, built from the same descriptor, served on a pty.
    void Serve(const std::function<void(SSimConfig&)>& adjust = nullptr) {
        SSimConfig config;
        ASSERT_TRUE(LoadDescriptorParams(kDescriptor, config));
        config.guardTimeMs = 100;
        config.pacing = false;
        if (adjust)
            adjust(config);
        modem = std::make_shared<CSimModem>(config);
        server = std::make_unique<CPtyServer>(modem);
        ASSERT_FALSE(server->Start());
        Connect(server->SlavePath());
    }

    // 9600 baud and the 100 ms guard times match what Serve gives the simulated modem.
    void Connect(const std::string& port) {
        radio.SetPortName(port);
        radio.SetBaudRate(9600);
        radio.SetGuardTimes(100, 100, '+');
        tab.InitTab();
    }

    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder home;
    CRadio radio;
    CAdvancedConfigure tab;
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CPtyServer> server;
};

// The config block's first two bytes, 0x34 and 0x12, make the Sleep Timer value, and 0x7F makes
// the Receive Threshold value.
TEST_F(ReadParameters, FillsAndColoursTheTree) {
    Serve([](SSimConfig& config) {
        // The modem does not know RT: its query answers "ERROR".
        std::erase_if(config.params, [](const SParamDef& d) { return d.name == "RT"; });
        config.configBlock = {0x34, 0x12, 0x7F, 0x05};
    });
    // A value that differs from the descriptor's default.
    ASSERT_TRUE(modem->SetValue(ParamLayer::Stored, "ID", SParamValue::Number(0x1234)));
    // The stored ID is set before Reset, so the read sees 0x1234 instead of the descriptor's
    // default.
    modem->Reset();

    EXPECT_EQ(tab.Help().Text(), kTabStartText);
    tab.ReadParameters();
    const std::string& help = tab.Help().Text();
    EXPECT_EQ(tab.ErrorCode(), kErrorNone);
    // Checking the length first keeps substr from throwing when the help text is shorter than
    // kReadOk.
    ASSERT_GE(help.size(), std::string(kReadOk).size());
    EXPECT_EQ(help.substr(help.size() - std::string(kReadOk).size()), kReadOk) << help;

    const CParameterModel& model = tab.Model();
    EXPECT_EQ(model.Header().firmwareVersion, "10A5");
    ASSERT_NE(Find(model, "ID"), nullptr);
    EXPECT_EQ(Find(model, "ID")->currentValue, "1234");
    EXPECT_EQ(ColourOf(model, Find(model, "ID")), kColourBlue);
    EXPECT_EQ(Find(model, "CH")->currentValue, "C");
    EXPECT_EQ(ColourOf(model, Find(model, "CH")), kColourGreen);
    EXPECT_EQ(Find(model, "VR")->currentValue, "10A5");
    EXPECT_EQ(ColourOf(model, Find(model, "VR")), kSystemTextColour);  // "N": default colour
    // An unknown command keeps the modem's "ERROR" as its text, is marked invalid and is coloured
    // red. The rest of the read still succeeds.
    EXPECT_EQ(Find(model, "RT")->currentValue, "ERROR");
    EXPECT_EQ(Find(model, "RT")->valueState, kValueInvalid);
    EXPECT_EQ(ColourOf(model, Find(model, "RT")), kColourRed);
    // The non-AT block: a two-byte value at offset 0, low byte first.
    EXPECT_EQ(FindByName(model, "Sleep Timer")->currentValue, "1234");
    EXPECT_EQ(ColourOf(model, FindByName(model, "Sleep Timer")), kColourBlue);
    EXPECT_EQ(FindByName(model, "Receive Threshold")->currentValue, "7F");
    EXPECT_EQ(ColourOf(model, FindByName(model, "Receive Threshold")), kColourGreen);
    // "()" is never asked for.
    EXPECT_EQ(Find(model, "()")->currentValue, "");

    // After a successful read the port is closed, and the buttons and Write are enabled.
    EXPECT_FALSE(radio.IsOpen());
    EXPECT_TRUE(tab.ButtonsEnabled());
    EXPECT_TRUE(tab.WriteEnabled());
    // The modem left command mode (its "OK" came before it switched).
    EXPECT_TRUE(modem->Record().WaitUntil(
        [](const CSimRecord::SView& v) {
            return !v.events.empty() && v.events.back().kind == SimEventKind::ModeChanged &&
                   v.events.back().detail == "transparent";
        },
        std::chrono::seconds(10)));
    // CF's current value is 1 after the read, from the "ATCF1" the tab sends when it enters
    // command mode, as the scripted exchange below shows.
    EXPECT_EQ(*modem->Value(ParamLayer::Current, "CF"), SParamValue::Number(1));
    EXPECT_TRUE(host.Messages().empty());
}

// A device path that does not exist fails to open, which gives kErrorOpenPort and the matching
// help text.
TEST_F(ReadParameters, PortThatCannotBeOpened) {
    Connect("/dev/korvane-no-such-port");
    tab.ReadParameters();
    EXPECT_EQ(tab.Help().Text(), "Failed to open com port\r\nRead parameters..Failed.");
    EXPECT_EQ(tab.ErrorCode(), kErrorOpenPort);
}

// The pty pair has no peer, so nothing ever answers. Polling every 20 ms keeps the prompt loop
// short.
TEST_F(ReadParameters, ModemThatNeverAnswersAndThePromptCancelled) {
    CPtyPair silent;
    Connect(silent.SlavePath());
    tab.SetPromptPollInterval(20);
    // This replaces the handler that fails on any window. It presses close on the newest open
    // window, which cancels the Action Required prompt.
    host.onDispatch = [&] {
        auto windows = host.Windows();
        if (!windows.empty() && windows.back()->open)
            windows.back()->closePressed = true;
    };
    tab.ReadParameters();
    EXPECT_EQ(tab.Help().Text(),
              "Failed to enter command mode\r\nCheck connections and try again.\r\n"
              "Read parameters..Failed.");
    ASSERT_EQ(host.Windows().size(), 1u);
    EXPECT_EQ(host.Windows()[0]->title, "Info  [" + silent.SlavePath() + "]");
    // 48 characters is "Action Required\r\n" (17) plus "Unable to communicate with mode" (31).
    EXPECT_EQ(host.Windows()[0]->text.substr(0, 48),
              "Action Required\r\nUnable to communicate with mode");
    EXPECT_EQ(radio.PortSettings().baudRate, 9600u);  // the rate before the prompt is back
}

TEST_F(ReadParameters, PromptsSuppressedFailWithoutAWindow) {
    CPtyPair silent;
    Connect(silent.SlavePath());
    tab.SetPromptsSuppressed(true);
    tab.ReadParameters();
    EXPECT_TRUE(host.Windows().empty());
    EXPECT_EQ(tab.ErrorCode(), kErrorCommandMode);
}

// 0x10FF names no firmware in the catalogue, so the tab asks whether to check for updates. "No"
// fails the read, leaves no parameters, selects the unknown entry and leaves command mode.
TEST_F(ReadParameters, UnknownFirmwareVersionAnsweredNo) {
    Serve([](SSimConfig& config) { config.firmwareVersion = 0x10FF; });
    host.Script({MsgAnswer::No});
    tab.ReadParameters();
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text,
              "The modem configuration file was not found. Would you like to check the web site "
              "for updates? (Recommended)");
    EXPECT_EQ(host.Messages()[0].caption, "Question");
    EXPECT_EQ(host.Messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(tab.Help().Text(), kReadFailed);
    EXPECT_TRUE(tab.Model().Parameters().empty());
    EXPECT_TRUE(tab.Selection().Catalogue().IsUnknownSelected());
    EXPECT_EQ(modem->Mode(), SimMode::Transparent);  // command mode was left
}

// "Yes" starts the update. That finds nothing, so a second, error message follows and the read
// fails.
TEST_F(ReadParameters, UnknownFirmwareVersionAnsweredYesWithNothingFetched) {
    Serve([](SSimConfig& config) { config.firmwareVersion = 0x10FF; });
    host.Script({MsgAnswer::Yes});
    tab.ReadParameters();
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_EQ(host.Messages()[1].text, "Modem configuration file not found after update.");
    EXPECT_EQ(host.Messages()[1].caption, "Error");
    EXPECT_EQ(tab.Help().Text().substr(tab.Help().Text().size() - std::string(kReadFailed).size()),
              kReadFailed);
}

// Each queued reply answers one command in turn. An empty reply to ATVR counts as a failed version
// read.
TEST_F(ReadParameters, EmptyVersionReply) {
    CScriptedPeer peer;
    peer.Reply("OK\r");  // +++
    peer.Reply("OK\r");  // ATCF1
    peer.Reply("");      // ATVR: nothing
    peer.Reply("OK\r");  // ATCN
    Connect(peer.SlavePath());
    tab.ReadParameters();
    EXPECT_EQ(tab.Help().Text(),
              "Failed to enter command mode\r\nUnable to read Version (ATVR)\r\nRead "
              "parameters..Failed.");
    // The tab still sends "ATCN" after the failed version read, so the modem is not left in
    // command mode.
    EXPECT_EQ(peer.Received(), "+++ATCF1\rATVR\rATCN\r");
}

// Known codes map to fixed texts, and two codes can share one text. An unknown code is shown in
// hexadecimal: 0x99 becomes "Unknown Error 99".
TEST(ConfigErrors, TextsOfTheCodes) {
    const std::pair<int, const char*> cases[] = {
        {5, "Failed to open com port"},
        {624, "Failed to open com port"},
        {64, "Failed to enter command mode"},
        {592, "Incompatable modem selected for programming"},
        {656, "Firmware file format not supported"},
        {0x99, "Unknown Error 99"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(ConfigErrorText(code), text);
}

}  // namespace
