// Profiles saved and read back, the lines of each kind, the write that follows a profile
// (custom defaults, refused values, a stored result), and Verify against the simulated modem.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>

#include "common/Text.h"
#include "config/AdvancedConfigure.h"
#include "modem/Radio.h"
#include "sim/DescriptorParams.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"
#include "support/ScriptedHost.h"
#include "support/ScriptedPeer.h"
#include "support/ShareFolder.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The share folder is looked up once, when the test binary starts, and each fixture copies its
// descriptors and firmware from there.
const fs::path kShare = ShareFolder();

// Finds the first parameter whose command matches. An offset of 255 means any offset will do. The
// offset is needed because every non-AT block entry has the command "::" and only its offset tells
// them apart. When nothing matches, it records a non-fatal failure and returns 0, so the caller
// indexes the first parameter instead of reading past the end, and the test is still marked
// failed.
std::size_t IndexOf(CAdvancedConfigure& tab, const std::string& command,
                    std::uint8_t offset = 255) {
    const auto& parameters = tab.Model().Parameters();
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].command == command && (offset == 255 || parameters[i].offset == offset))
            return i;
    ADD_FAILURE() << "no parameter " << command;
    return 0;
}

class ProfileTest : public ::testing::Test {
  protected:
    // The tab is built on the radio before the body runs. The body copies two descriptors into
    // home/update, keeping their vendor subfolders, then points the tab at home and calls InitTab.
    // That way every test starts with a catalogue that holds those descriptors.
    ProfileTest() : tab(radio, nullptr) {
        for (const char* file : {"varro/varro24_10a5.mxi", "osselxs/osselxs_0312.mxi"}) {
            fs::create_directories((home / "update" / file).parent_path());
            fs::copy_file(kShare / "update" / file, home / "update" / file);
        }
        tab.SetFolders(SDescriptorFolders{home.Path(), {}, {}, false});
        tab.InitTab();
    }

    // Returns the current value text of the parameter that IndexOf picks, with the same any-offset
    // rule.
    std::string Value(const std::string& command, std::uint8_t offset = 255) {
        return tab.Model().Parameters()[IndexOf(tab, command, offset)].currentValue;
    }

    // Members are built in declaration order. The scripted host and its scope exist before the
    // tab, and the radio exists before it is handed to the tab's constructor.
    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder home;
    CRadio radio;
    CAdvancedConfigure tab;
};

// A save followed by a read must give back every value at the same index. It must also colour each
// shown, non-empty, editable value olive, the colour an edited value gets in the editor tests.
// SaveProfile returns an error_code, so false means the save succeeded.
TEST_F(ProfileTest, SavedAndLoadedBackGivesTheSameValuesAllOlive) {
    ASSERT_TRUE(tab.Selection().SelectDescriptorByFileName("varro24_10a5"));
    tab.ShowDefaults();
    auto& parameters = tab.Model().Parameters();
    parameters[IndexOf(tab, "NI")].currentValue = "Node 7";
    parameters[IndexOf(tab, "ID")].currentValue = "1234";
    std::vector<std::string> before;
    for (const ModemParameter& p : parameters)
        before.push_back(p.currentValue);
    ASSERT_FALSE(tab.SaveProfile(home / "bench.pro"));

    const std::string text = home.ReadFile("bench.pro");
    // Everything before the first "[" is the header: the descriptor file name and five more lines,
    // each ended by CR LF.
    EXPECT_EQ(text.substr(0, text.find("[")),
              "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n");
    EXPECT_NE(text.find("[A]NI=Node 7\r\n"), std::string::npos);
    // An "[A]" line carries an AT command by name. A "[B]" line carries a non-AT block entry,
    // keyed by the two numbers before "=".
    EXPECT_NE(text.find("[B]0:2=12\r\n"), std::string::npos);

    // The model is emptied first, so ReadProfile has to rebuild the whole parameter list from the
    // descriptor named in the header, not just overwrite values in place.
    tab.ClearParameters();
    ASSERT_EQ(tab.ReadProfile(home / "bench.pro"), 0);
    ASSERT_EQ(tab.Model().Parameters().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const ModemParameter& p = tab.Model().Parameters()[i];
        EXPECT_EQ(p.currentValue, before[i]) << p.command;
        // Empty values, "N" specs and hidden records without a tree item are left out of the
        // colour check.
        if (!p.currentValue.empty() && p.valueSpec != "N" && p.treeItem != kNoTreeItem) {
            EXPECT_EQ(tab.Model().ColourOf(i), kColourOlive) << p.command;
        }
    }
}

// The profile names the second descriptor, so the header, not the tab's selection, decides which
// descriptor is loaded.
TEST_F(ProfileTest, LinesOfEachKind) {
    home.WriteFile("kinds.pro",
                   "osselxs_0312.mxi\r\n0\r\n1\r\n12\r\n0312\r\n6\r\n"
                   "[B]4:2=1234\r\n"
                   "[D]NI=Node 7\r\n"
                   "[A]ZZ=77\r\n"
                   "[A]RR=truncated");
    ASSERT_EQ(tab.ReadProfile(home / "kinds.pro"), 0);
    // The "[B]4:2" line lands on the "::" entry whose offset is 4, which is why the lookup passes
    // the offset.
    EXPECT_EQ(Value("::", 4), "1234");
    const auto& parameters = tab.Model().Parameters();
    const ModemParameter& ni = parameters[IndexOf(tab, "NI")];
    EXPECT_EQ(ni.currentValue, "Node 7");
    // A "[D]" line sets the value and also flags it as a custom default, which the write test
    // below sends around a second command.
    EXPECT_TRUE(ni.customDefault);
    // A command the descriptor lacks becomes a hidden record; a last line without its
    // line feed is not taken.
    const ModemParameter& zz = parameters[IndexOf(tab, "ZZ")];
    EXPECT_EQ(zz.currentValue, "77");
    EXPECT_EQ(zz.treeItem, kNoTreeItem);
    for (const ModemParameter& p : parameters)
        EXPECT_NE(p.command, "RR");
}

// A file whose first line never ends, and a file that does not exist, both give 1. Neither leaves
// any parameters behind.
TEST_F(ProfileTest, AProfileThatCannotBeReadLoadsNothing) {
    home.WriteFile("empty.pro", "no line feed at all");
    EXPECT_EQ(tab.ReadProfile(home / "empty.pro"), 1);
    EXPECT_EQ(tab.ReadProfile(home / "missing.pro"), 1);
    // Without the tab's window nobody is asked: the configuration run names the file itself.
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_TRUE(tab.Model().Parameters().empty());
}

// The old profile must survive a save that runs out of room. The test checks this by limiting how
// large a file this process may write.
TEST_F(ProfileTest, AFailedSaveLeavesTheOldProfile) {
    ASSERT_TRUE(tab.Selection().SelectDescriptorByFileName("varro24_10a5"));
    tab.ShowDefaults();
    home.WriteFile("old.pro", "old profile\r\n");
    // A file-size limit makes the disk "full" for this process.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ kills a process that goes over RLIMIT_FSIZE. Ignoring it makes the
    // over-limit write fail with an error instead. Both the limit and the handler are put back
    // right after the save, so the later file reads and other tests run without the cap.
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // 16 bytes is shorter than the six header lines alone, so the save cannot finish.
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    const std::error_code error = tab.SaveProfile(home / "old.pro");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_TRUE(error);
    EXPECT_EQ(home.ReadFile("old.pro"), "old profile\r\n");
    // Counting the folder's entries shows that whatever the save wrote before failing was removed.
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(home.Path()))
        ++files;
    EXPECT_EQ(files, 2);  // update/ and old.pro: no temporary file is left
}

// One reply is queued for each item the tab sends: eleven replies for "+++" and ten AT commands,
// in the order shown in the expected text. The "[D]" value is sent once before "AT%F" and once
// after it.
TEST_F(ProfileTest, CustomDefaultIsStoredAsTheModemsDefault) {
    home.WriteFile("default.pro",
                   "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[D]NI=Node 7\r\n");
    ASSERT_EQ(tab.ReadProfile(home / "default.pro"), 0);
    CScriptedPeer peer;
    for (const char* reply :
         {"OK\r", "10A5\r", "0\r", "OK\r", "OK\r", "OK\r", "OK\r", "OK\r", "OK\r", "OK\r", "OK\r"})
        peer.Reply(reply);
    radio.SetPortName(peer.SlavePath());
    // The 50 ms guard time keeps the "+++" step short, since the scripted peer answers at once.
    radio.SetGuardTimes(100, 50, '+');
    // With prompts suppressed, no message box can hold up the write. On failure, the help pane
    // text is printed with the assertion.
    tab.SetPromptsSuppressed(true);
    EXPECT_TRUE(tab.WriteParameters()) << tab.Help().Text();
    EXPECT_EQ(peer.Received(),
              "+++ATVR\rATCF\rATCF1\rAT!C\rATNINode 7\rAT%F\rATNINode 7\rATCF0\rATWR\rATCN\r");
    EXPECT_EQ(tab.Help().Text(),
              "Getting modem type....OK\r\nModem's firmware not updated\r\nSetting AT parameters.."
              "OK\r\nWrite Parameters...Complete");
}

// The tab looks for its home folder through this environment variable. The first attempt fails
// because there is no firmware image beside the descriptor yet.
TEST_F(ProfileTest, OemFirmwareFile) {
    ::setenv("KORVANE_HOME", home.Path().c_str(), 1);
    ASSERT_TRUE(tab.Selection().SelectDescriptorByFileName("varro24_10a5"));
    EXPECT_EQ(tab.CreateOemFirmwareFile(), kErrorNoFirmwareFile);
    const std::string failed = tab.Help().Text();
    EXPECT_NE(failed.find("Failed to locate firmware file\r\n"), std::string::npos) << failed;
    const std::string failedEnd = "Creating OEM Firmware File...Failed";
    // The help text must end with the failed step, which is checked by comparing its last
    // characters.
    EXPECT_EQ(failed.substr(failed.size() - failedEnd.size()), failedEnd);

    // An Intel hex image beside the descriptor, from its first byte up to the descriptor's
    // checksum position at 0x7FFC.
    auto record = [](unsigned address, unsigned length) {
        // Builds one Intel hex data record, type 00. Each data byte is the low byte of its own
        // address, so the image's content can be predicted.
        std::string text = Format(":%02X%04X00", length, address);
        // The checksum covers the length, both address bytes and every data byte. For example,
        // record(0x0100, 2) gives ":02010000", then data "0001" with sum 2+1+0+0+1 = 4, and
        // checksum (0x100-4)&0xFF = 0xFC, so the record is ":020100000001FC".
        unsigned sum = length + (address >> 8) + (address & 0xFF);
        for (unsigned i = 0; i < length; ++i) {
            text += Format("%02X", (address + i) & 0xFF);
            sum += (address + i) & 0xFF;
        }
        // The outer & 0xFF turns a sum whose low byte is 00 into the checksum 00 instead of 0x100.
        return text + Format("%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    };
    std::string hex;
    // This makes 0x400 records of 32 bytes, covering addresses 0x0000 to 0x7FFF. ":00000001FF" is
    // the end-of-file record.
    for (unsigned address = 0; address < 0x8000; address += 0x20)
        hex += record(address, 0x20);
    home.WriteFile("update/varro/varro24_10a5.hex", hex + ":00000001FF\r\n");
    EXPECT_EQ(tab.CreateOemFirmwareFile(), 0) << tab.Help().Text();
    // The OEM file is expected under home/OEM, named after the descriptor's stem with ".oem".
    const fs::path oem = home / "OEM" / "varro24_10a5.oem";
    EXPECT_TRUE(fs::exists(oem));
    const std::string done = tab.Help().Text();
    EXPECT_NE(done.find("Creating OEM Firmware File...Complete\r\nOEM File Name and Path:\r\n"),
              std::string::npos)
        << done;
    EXPECT_NE(done.find(oem.string()), std::string::npos) << done;
    ::unsetenv("KORVANE_HOME");
}

// Write and Verify against the simulated modem on a pty.
class WriteVerifyTest : public ProfileTest {
  protected:
    // Builds the simulated modem from the same descriptor the tab uses. It has a 100 ms guard time
    // to match the radio's, and pacing is off. adjust may change the config before the modem is
    // built. Start returns false on success, and the radio is then pointed at the pty's slave end.
    void Serve(const std::function<void(SSimConfig&)>& adjust = nullptr) {
        SSimConfig config;
        ASSERT_TRUE(LoadDescriptorParams(kShare / "update/varro/varro24_10a5.mxi", config));
        config.guardTimeMs = 100;
        config.pacing = false;
        if (adjust)
            adjust(config);
        modem = std::make_shared<CSimModem>(config);
        server = std::make_unique<CPtyServer>(modem);
        ASSERT_FALSE(server->Start());
        radio.SetPortName(server->SlavePath());
        radio.SetBaudRate(9600);
        radio.SetGuardTimes(100, 100, '+');
        tab.SetPromptsSuppressed(true);
    }

    // Shared with the pty server, so the test can read the modem's stored and current values while
    // the server is using it.
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CPtyServer> server;
};

// The modem refuses CH. The tab must empty CH in its model and still store ID and RO. CH on the
// modem keeps 0xC, the value it had, and not the refused F.
TEST_F(WriteVerifyTest, RefusedValueIsEmptiedAndTheOthersStored) {
    Serve();
    modem->RefuseParameter("CH");
    home.WriteFile(
        "p.pro",
        "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=2468\r\n[A]CH=F\r\n[A]RO=9\r\n");
    ASSERT_EQ(tab.ReadProfile(home / "p.pro"), 0);
    EXPECT_TRUE(tab.WriteParameters()) << tab.Help().Text();
    EXPECT_EQ(Value("CH"), "");
    EXPECT_EQ(Value("ID"), "2468");
    EXPECT_EQ(tab.Model().ColourOf(IndexOf(tab, "ID")), kColourBlue);
    // The profile's "2468" is stored as the number 0x2468, so profile values are hexadecimal text.
    EXPECT_EQ(*modem->Value(ParamLayer::Stored, "ID"), SParamValue::Number(0x2468));
    EXPECT_EQ(*modem->Value(ParamLayer::Stored, "RO"), SParamValue::Number(9));
    EXPECT_EQ(*modem->Value(ParamLayer::Stored, "CH"), SParamValue::Number(0xC));
}

TEST_F(WriteVerifyTest, VerifyPassesAndFails) {
    Serve();
    // The stored ID is set to the profile's value before Reset, so the first verify finds both ID
    // and CH in agreement.
    ASSERT_TRUE(modem->SetValue(ParamLayer::Stored, "ID", SParamValue::Number(0x1234)));
    modem->Reset();
    home.WriteFile("p.pro",
                   "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=1234\r\n[A]CH=C\r\n");
    ASSERT_EQ(tab.ReadProfile(home / "p.pro"), 0);
    // Verify mode is set once and stays on through the second ReadProfile, because the second
    // VerifyParameters does not set it again.
    tab.SetVerifyMode(true);
    tab.VerifyParameters();
    EXPECT_EQ(tab.Help().Text(), kVerifyPassed);
    EXPECT_TRUE(host.Messages().empty());

    home.WriteFile("q.pro",
                   "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=1234\r\n[A]CH=D\r\n");
    ASSERT_EQ(tab.ReadProfile(home / "q.pro"), 0);
    tab.VerifyParameters();
    // CH=D against the modem's C gives a single line naming the command, the value read and the
    // value expected. The same line appears in the one "Verify Failed" message.
    EXPECT_EQ(tab.Help().Text(), "ATCH read C should be D\r\nVerify..Failed.");
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].caption, "Verify Failed");
    EXPECT_EQ(host.Messages()[0].text, "ATCH read C should be D\r\n");
}

TEST_F(WriteVerifyTest, FirmwareNotUpdatedWhenTheVersionMatchesAndMissingFirmwareFails) {
    Serve();
    home.WriteFile("p.pro", "varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=1111\r\n");
    ASSERT_EQ(tab.ReadProfile(home / "p.pro"), 0);
    // Always updating firmware forces the firmware step even though the profile's version matches.
    tab.Selection().SetAlwaysUpdateFirmware(true);
    // Only ".mxi" and ".pro" files beside the descriptor: no firmware to program.
    home.WriteFile("update/varro/varro24_10a5.pro", "x\r\n");
    // With no firmware file beside the descriptor, WriteParameters returns false and leaves
    // kErrorNoFirmwareFile. The help text ends with kWriteFailed.
    EXPECT_FALSE(tab.WriteParameters());
    EXPECT_EQ(tab.ErrorCode(), kErrorNoFirmwareFile);
    const std::string& help = tab.Help().Text();
    EXPECT_NE(help.find("Failed to locate firmware file\r\n"), std::string::npos) << help;
    EXPECT_EQ(help.substr(help.size() - std::string(kWriteFailed).size()), kWriteFailed);
}

}  // namespace

// The firmware file beside a descriptor is the first fitting name in sorted order, however
// the folder's entries were created.
TEST(FindFirmwareFile, FirstFittingNameWhateverTheOrderOfCreation) {
    // Only "m.hex" fits: it shares the descriptor's stem and is not ".mxi" or ".pro". "n.hex" has
    // another stem, and "m_readme.txt" is not an exact stem match.
    std::vector<std::string> names = {"m_readme.txt", "m.mxi", "m.hex", "m.pro", "n.hex"};
    // next_permutation only visits every ordering when it starts from the sorted one. Here that is
    // 5! = 120 orderings before it returns false.
    std::sort(names.begin(), names.end());
    do {
        // A fresh folder for each permutation means every ordering is a different creation order
        // on an empty directory.
        CTempFolder folder;
        for (const std::string& name : names)
            folder.WriteFile(name, "x");
        const SFirmwareFile found = FindFirmwareFile(folder / "m.mxi");
        EXPECT_EQ(found.path.filename(), "m.hex");
        EXPECT_FALSE(found.enciphered);
    } while (std::next_permutation(names.begin(), names.end()));

    CTempFolder folder;
    for (const char* name : {"m_readme.txt", "M.EHX", "m.mxi"})
        folder.WriteFile(name, "x");
    // "M.EHX" is found for "m.mxi" even though the case differs, and it is reported as enciphered.
    // "m_readme.txt" is passed over here too.
    const SFirmwareFile enciphered = FindFirmwareFile(folder / "m.mxi");
    EXPECT_EQ(enciphered.path.filename(), "M.EHX");
    EXPECT_TRUE(enciphered.enciphered);
}
