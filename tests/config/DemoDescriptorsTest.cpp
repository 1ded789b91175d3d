// The bundled demo update folder: every descriptor loads and fits itself, the catalogue lists
// its types, and a simulated modem built from the Varro 2.4 descriptor is identified and read.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "common/Text.h"
#include "config/DescriptorCatalogue.h"
#include "config/DescriptorNumbers.h"
#include "config/DescriptorSelection.h"
#include "config/HelpPane.h"
#include "config/ParameterModel.h"
#include "config/ValueEntry.h"
#include "config/ValueRules.h"
#include "modem/Radio.h"
#include "sim/DescriptorParams.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"
#include "support/ScriptedHost.h"
#include "support/ShareFolder.h"

namespace fs = std::filesystem;

namespace {

// This is resolved once at static initialisation, and every test below reads the bundled share
// folder through it.
const fs::path kShare = ShareFolder();

// Only .mxi files are collected, at any depth below the share folder's update folder.
std::vector<fs::path> DemoFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kShare / "update"))
        if (entry.is_regular_file() && entry.path().extension() == ".mxi")
            files.push_back(entry.path());
    // recursive_directory_iterator gives no fixed order, so the paths are sorted to keep the trace
    // order stable between runs.
    std::sort(files.begin(), files.end());
    return files;
}

SDescriptorFolders ShareFolders() {
    // Only home is set; the other folder fields keep their defaults.
    SDescriptorFolders folders;
    folders.home = kShare;
    return folders;
}

}  // namespace

TEST(DemoDescriptors, EveryFileLoadsAndIsConsistent) {
    const std::vector<fs::path> files = DemoFiles();
    ASSERT_FALSE(files.empty());
    // These flags require each feature to appear at least once across all files; they are checked
    // after the loop.
    bool sawGlobal = false, sawPseudo = false, sawNonAt = false, sawButton = false;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        SDescriptorContent content;
        ASSERT_EQ(ReadDescriptorFile(path, {}, content), kLoadOk);
        EXPECT_EQ(content.headerStatus, HeaderStatus::Complete);
        EXPECT_FALSE(content.endedInsideToken);
        EXPECT_FALSE(content.records.empty());
        std::set<std::string> commands;
        for (const SParsedRecord& r : content.records) {
            const ModemParameter& p = r.parameter;
            SCOPED_TRACE(p.command + " " + p.name);
            sawGlobal |= p.global;
            sawPseudo |= p.IsPseudo();
            sawNonAt |= p.IsNonAt();
            sawButton |= TypeOfSpec(p.valueSpec) == SpecType::Button;
            if (p.kind == RecordKind::AtParameter) {
                // insert leaves .second false for a command already seen, so a repeated AT command
                // within one file fails here.
                EXPECT_TRUE(commands.insert(p.command).second) << "twice";
                EXPECT_NE(p.command, "RE");  // a read must never restore the factory settings
                EXPECT_NE(p.command, "WR");
                EXPECT_NE(p.command, "CN");
            }
            // Only AT and non-AT parameter records must be named, carry help and have a known
            // spec; records of other kinds stop here.
            if (p.kind != RecordKind::AtParameter && p.kind != RecordKind::NonAtParameter)
                continue;
            EXPECT_TRUE(r.named);
            EXPECT_FALSE(p.helpText.empty());
            ASSERT_NE(TypeOfSpec(p.valueSpec), SpecType::Unknown);
            // Every default fits its own spec.
            if (p.defaultValue.empty())
                continue;
            // Numbers are written as the modem reports them, without leading zeros, so that
            // a modem with factory settings shows green.
            if (TypeOfSpec(p.valueSpec) != SpecType::String) {
                // Parsing the default as hex and printing it back with %llX must give the same
                // text. For example, "0A" would print as "A" and fail.
                EXPECT_EQ(
                    p.defaultValue,
                    Format("%llX", static_cast<unsigned long long>(ReadHexNumber(p.defaultValue))));
            }
            if (TypeOfSpec(p.valueSpec) == SpecType::Choice) {
                // A choice default is a hex index into the choice items, so it must be below their
                // count: with three items, 2 passes and 3 fails.
                EXPECT_LT(std::stoul(p.defaultValue, nullptr, 16), ChoiceItems(p.valueSpec).size());
            }
            if (TypeOfSpec(p.valueSpec) == SpecType::Range ||
                TypeOfSpec(p.valueSpec) == SpecType::String) {
                // Choice and hex defaults are checked above; ranges and strings also go through
                // the full entry validation.
                EXPECT_TRUE(ValidateEntry(p.valueSpec, p.command, p.defaultValue, true))
                    << p.defaultValue;
            }
        }
        // The simulated modem reads every demo file too, with the block the header sizes.
        SSimConfig sim;
        ASSERT_TRUE(LoadDescriptorParams(path, sim));
        // When the header sets the non-AT flag, the simulated modem's block must be exactly the
        // size the header gives, and the file must hold non-AT records.
        if (content.header.nonAtFlag) {
            EXPECT_EQ(sim.configBlock.size(), content.header.nonAtBlockSize);
            EXPECT_GT(content.nonAtCount, 0);
        }
    }
    EXPECT_TRUE(sawGlobal && sawPseudo && sawNonAt && sawButton);
}

TEST(DemoDescriptors, CatalogueOfTheDemoFolder) {
    CDescriptorCatalogue c;
    c.SetFolders(ShareFolders());
    c.Scan();
    // The expected list is in alphabetical order and includes the UNKNOWN entry.
    EXPECT_EQ(c.Modems(),
              (std::vector<std::string>{"MERROW 868", "OSSEL XS", "TOLLAN WI-FI", "TOLLAN ZB",
                                        "UNKNOWN", "VARRO 2.4", "VARRO 2.4 LR", "VARRO 900"}));
    // The order is type, then function set, then versions: each Fill step works from the selection
    // made just before it.
    ASSERT_TRUE(c.SelectModemType("VARRO 2.4"));
    c.FillFunctionSets();
    EXPECT_EQ(c.FunctionSets(),
              (std::vector<std::string>{"VARRO 2.4 MESH", "VARRO 2.4 POINT-MULTIPOINT"}));
    ASSERT_TRUE(c.SelectFunctionSet("VARRO 2.4 POINT-MULTIPOINT"));
    c.FillVersions();
    EXPECT_EQ(c.VersionTexts(), (std::vector<std::string>{"10A2", "10A5"}));
    EXPECT_EQ(c.ModemName("24", "10A5"), "VARRO 2.4 PRO");
    EXPECT_EQ(c.ModemName("20", "8048"), "TOLLAN ZB");
    EXPECT_EQ(c.ModemName("30", "1003"), "MERROW 868");
    EXPECT_EQ(c.ModemName("10", "0105"), "");  // the board's file is not listed
}

TEST(DemoDescriptors, SimulatedModemIsIdentifiedAndRead) {
    SSimConfig config;
    ASSERT_TRUE(LoadDescriptorParams(kShare / "update/varro/varro24_10a5.mxi", config));
    // ASSERT stops the test before the dereferences below, which would crash on a missing
    // parameter.
    for (const char* name : {"KY", "NI", "VR", "BD", "CH", "CF"})
        ASSERT_NE(FindParam(config.params, name), nullptr) << name;
    EXPECT_EQ(FindParam(config.params, "KY")->kind, ParamKind::Bytes);
    EXPECT_EQ(FindParam(config.params, "KY")->max, 16u);
    EXPECT_TRUE(FindParam(config.params, "KY")->writeOnly);
    EXPECT_FALSE(FindParam(config.params, "NI")->writeOnly);
    EXPECT_EQ(FindParam(config.params, "NI")->kind, ParamKind::Text);
    EXPECT_TRUE(FindParam(config.params, "VR")->readOnly);
    EXPECT_EQ(FindParam(config.params, "BD")->max, 7u);
    EXPECT_EQ(FindParam(config.params, "CH")->min, 0x0Bu);
    EXPECT_EQ(FindParam(config.params, "()"), nullptr);
    // This is the non-AT block defined by the descriptor, compared whole, four bytes long.
    EXPECT_EQ(config.configBlock, (std::vector<std::uint8_t>{0x12, 0x00, 0x7F, 0x05}));
    // The 100 ms guard time matches the later SetGuardTimes call on the radio, so the escape
    // sequence is timed the same way on both sides.
    config.guardTimeMs = 100;
    config.pacing = false;
    auto modem = std::make_shared<CSimModem>(config);
    CPtyServer server(modem);
    // Start reports failure as true, so false means the pseudo-terminal is serving the modem.
    ASSERT_FALSE(server.Start());

    CRadio radio;
    // The radio opens the pty slave path as if it were a serial port.
    radio.SetPortName(server.SlavePath());
    radio.SetBaudRate(9600);  // the descriptor's factory rate, BD 3
    ASSERT_TRUE(radio.Open());
    radio.SetGuardTimes(100, 100, '+');
    // On failure, the modem's recorded exchange is printed to show where the handshake stopped.
    ASSERT_TRUE(radio.EnterCommandMode(false)) << modem->Record().Describe();
    std::string version, typeCode;
    std::uint32_t rest = 0;
    ASSERT_TRUE(radio.QueryCommand("ATVR\r", version));
    // typeCode, together with the version queried above, selects the descriptor further down.
    radio.ReadHardwareVersion(typeCode, rest);
    // The key is taken and never told: a query answers only "OK".
    ASSERT_TRUE(radio.SendCommand("ATKY", std::string("00112233445566778899AABBCCDDEEFF")));
    std::string key;
    radio.QueryCommand("ATKY\r", key);
    EXPECT_EQ(key, "OK");

    CScriptedHost host;
    CHostScope scope(host);
    CParameterModel model;
    CHelpPane help;
    CDescriptorSelection selection(model, help);
    selection.SetFolders(ShareFolders());
    selection.ScanDescriptorFolders();
    ASSERT_TRUE(selection.SelectDescriptorForModem(typeCode, version));
    EXPECT_EQ(selection.ModemLabel(), "Modem:  VARRO 2.4 PRO");

    // Entries with no command, or not sent to the modem, keep their value; the others are filled
    // with the modem's reply before all are applied together.
    std::vector<_ModemCommand> list = model.BuildReadList();
    for (_ModemCommand& entry : list) {
        if (!entry.command.empty() && IsSentToModem(entry)) {
            ASSERT_TRUE(radio.QueryCommand("AT" + entry.command + "\r", entry.value));
        }
    }
    model.ApplyReadReplies(list);
    // The block is sized from the descriptor header and then cut to the byte count ReadHexBlock
    // returns, so a short reply is not padded with zeros.
    std::vector<std::uint8_t> block(model.Header().nonAtBlockSize);
    block.resize(radio.ReadHexBlock(block.data(), static_cast<std::uint32_t>(block.size())));
    model.ApplyNonAtBlock(block);
    radio.ExitCommandMode();

    // A modem with factory settings: every setting green (but the guard time this test
    // shortened), read-only values in the default colour, the write-only key without a value.
    for (std::size_t i = 0; i < model.Parameters().size(); ++i) {
        const ModemParameter& p = model.Parameters()[i];
        // Parameters without a tree item, and pseudo parameters, have no colour to check.
        if (p.treeItem == kNoTreeItem || p.IsPseudo())
            continue;
        SCOPED_TRACE(p.command + " " + p.name + " = " + p.currentValue);
        // GT was changed from its default above, so it is expected in blue rather than green.
        Colour expected = p.command == "GT" ? kColourBlue : kColourGreen;
        if (p.IsReadOnly() || p.command == "KY")
            expected = kSystemTextColour;
        EXPECT_EQ(model.ColourOf(i), expected);
    }
    // Returns the tree label of the first parameter matching by command or by name, or an empty
    // string if none matches.
    const auto label = [&](const std::string& commandOrName) {
        for (const ModemParameter& p : model.Parameters())
            if (p.command == commandOrName || p.name == commandOrName)
                return model.Tree().Item(p.treeItem)->label;
        return std::string();
    };
    EXPECT_EQ(label("VR"), "(10A5) VR - Firmware Version");
    EXPECT_EQ(label("CH"), "(C) CH - Channel");
    EXPECT_EQ(label("KY"), "KY - AES Encryption Key");
    EXPECT_EQ(label("GT"), "(64) GT - Guard Times");
    // This parameter is found by name because it has no command; the empty command leaves two
    // spaces before the dash.
    EXPECT_EQ(label("Sleep Timer"), "(12)  - Sleep Timer");
    // With hex display, GT 100 shows as 64 and CH 12 as C; after this call both show in decimal.
    model.SetHexDisplay(false);
    EXPECT_EQ(label("GT"), "(100) GT - Guard Times");
    EXPECT_EQ(label("CH"), "(12) CH - Channel");
    // The command character shows as "+", the character given to SetGuardTimes.
    EXPECT_EQ(label("CC"), "(+) CC - Command Sequence Character");
}
