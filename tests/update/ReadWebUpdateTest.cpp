// A Read of a simulated modem whose descriptor is missing: the archive restore is tried first,
// then the user is asked, and "Yes" fetches the descriptor from the loopback FTP server.
#include <gtest/gtest.h>

#include "config/AdvancedConfigure.h"
#include "modem/Radio.h"
#include "sim/DescriptorParams.h"
#include "sim/PtyServer.h"
#include "sim/SimModem.h"
#include "support/FtpServer.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"
#include "update/ArchiveRestoreHook.h"
#include "update/DownloadMXIFile.h"
#include "update/UpdateFiles.h"

namespace fs = std::filesystem;

namespace {

// Three parent steps lead up from tests/update to the folder holding "share".
const fs::path kShare = fs::path(__FILE__).parent_path().parent_path().parent_path() / "share";
const fs::path kDescriptor = kShare / "update/varro/varro24_10a5.mxi";
const char* const kQuestion =
    "The modem configuration file was not found. Would you like to check the web site for "
    "updates? (Recommended)";

class ReadWebUpdate : public ::testing::Test {
  protected:
    // radio is declared before tab, so it exists when tab is built from it.
    ReadWebUpdate() : tab(radio, nullptr) {
        // The demo descriptor packed as the maker packs it: below its group folder.
        fs::create_directories(work / "varro");
        // The descriptor is copied below its group folder in work, ready for MakeZip with member
        // "varro".
        fs::copy_file(kDescriptor, work / "varro" / "varro24_10a5.mxi");
        fs::create_directories(home / "update");
        tab.SetFolders(SDescriptorFolders{home.Path(), {}, {}, false});
        ConnectArchiveRestore(tab.Selection(), home.Path());
    }

    // The simulated modem takes its settings from the same descriptor the tests serve. Its guard
    // time of 100 ms matches the guard times given to radio.
    void Serve() {
        SSimConfig config;
        ASSERT_TRUE(LoadDescriptorParams(kDescriptor, config));
        config.guardTimeMs = 100;
        config.pacing = false;
        modem = std::make_shared<CSimModem>(config);
        server = std::make_unique<CPtyServer>(modem);
        // The test expects Start to return false here. An ASSERT in a void function only returns
        // from Serve, so the test itself goes on.
        ASSERT_FALSE(server->Start());
        radio.SetPortName(server->SlavePath());
        radio.SetBaudRate(9600);
        radio.SetGuardTimes(100, 100, '+');
        tab.InitTab();
    }

    bool ReadOk() {
        const std::string& help = tab.Help().Text();
        const std::string ok = kReadOk;
        // A suffix test: the help text must end with kReadOk.
        return help.size() >= ok.size() && help.substr(help.size() - ok.size()) == ok;
    }

    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder home;
    CTempFolder files;
    fs::path work = files / "work";
    CRadio radio;
    CAdvancedConfigure tab;
    std::shared_ptr<CSimModem> modem;
    std::unique_ptr<CPtyServer> server;
};

}  // namespace

TEST_F(ReadWebUpdate, YesFetchesTheDescriptorFromTheServerAndTheReadCompletes) {
    const fs::path groups = files / "root" / "support" / "firmware" / "update" / "varro";
    fs::create_directories(groups);
    MakeZip(work, groups / "varro24_10a5.zip", {"varro"});
    CFtpServer ftp(files / "root");
    int dialogs = 0;
    // The dialog runs the real web download against the loopback server and reports whether a
    // descriptor was installed.
    tab.SetWebUpdateDialog([&] {
        ++dialogs;
        CDownloadMXIFile logic(home.Path(), ftp.Host());
        logic.Web();
        return logic.Installed();
    });
    Serve();
    // Yes answers the question, and Ok closes the summary that follows the install.
    host.Script({MsgAnswer::Yes, MsgAnswer::Ok});

    tab.ReadParameters();
    EXPECT_TRUE(ReadOk()) << tab.Help().Text();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(fs::exists(home / "update" / "varro" / "varro24_10a5.mxi"));
    EXPECT_EQ(tab.Model().Header().firmwareVersion, "10A5");
    EXPECT_FALSE(tab.Model().Parameters().empty());
    const std::vector<SRecordedMessage> messages = host.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, kQuestion);
    EXPECT_EQ(messages[0].caption, "Question");
    EXPECT_EQ(messages[1].caption, "Update Summary");
}

TEST_F(ReadWebUpdate, TheArchiveFolderIsTriedFirstAndAsksNothing) {
    fs::create_directories(home / "archive");
    MakeZip(work, home / "archive" / "varro24_10a5.zip", {"varro"});
    // An archive already in the home archive folder must be enough, so running the dialog fails
    // the test.
    tab.SetWebUpdateDialog([] {
        ADD_FAILURE() << "the web update ran";
        return false;
    });
    Serve();
    host.Script({MsgAnswer::Ok});

    tab.ReadParameters();
    EXPECT_TRUE(ReadOk()) << tab.Help().Text();
    const std::vector<SRecordedMessage> messages = host.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Update Summary");
    EXPECT_TRUE(fs::exists(home / "update" / "varro" / "varro24_10a5.mxi"));
}

TEST_F(ReadWebUpdate, NoLeavesTheReadFailedWithoutDownloading) {
    tab.SetWebUpdateDialog([] {
        ADD_FAILURE() << "the web update ran";
        return false;
    });
    Serve();
    // Refusing the question must end the read without the dialog and without parameters.
    host.Script({MsgAnswer::No});
    tab.ReadParameters();
    EXPECT_EQ(tab.Help().Text(), kReadFailed);
    EXPECT_TRUE(tab.Model().Parameters().empty());
}
