// The redirected ports against a real store file: loading, queuing, Apply with its messages
// and waiting window, Discard, a damaged file, and the PC Settings entries that follow.
#include "ethernet/PortRedirector.h"

#include <gtest/gtest.h>

#include "common/IniFile.h"
#include "support/ScriptedHost.h"
#include "support/TempFolder.h"

namespace {

// Section headers are built from the shared key names so the stored text matches what the
// redirector looks up.
const std::string kKey = std::string("[") + kRedirectorKey + "]\n";
const std::string kService = std::string("[") + kRedirectorServiceKey + "]\n";

class PortRedirector : public ::testing::Test {
  protected:
    // The folder is declared before the redirector, so its path exists when the redirector is
    // built. IP-SETUP sends are recorded instead of going to the network, port changes are
    // counted, and the 1.2 s reboot wait keeps tests short.
    PortRedirector() : redirector(folder / kRedirectorFileName) {
        redirector.SetIpSetupSender([this](const std::string& ip, const std::string& mac) {
            sent.push_back(ip + " " + mac);
        });
        redirector.SetPortsChangedCallback([this] { ++portsChanged; });
        redirector.SetRebootWaitMs(1200);
    }

    void Store(const std::string& text) { folder.WriteFile(kRedirectorFileName, text); }
    CIniFile Saved() const {
        CIniFile file;
        file.Load(folder / kRedirectorFileName);
        return file;
    }

    CScriptedHost host;
    CHostScope scope{host};
    CTempFolder folder;
    CPortRedirector redirector;
    std::vector<std::string> sent;
    int portsChanged = 0;
};

// Dword values are hex, so CnTmo 00000014 loads as 20. A port with an empty service has no IP and
// the default timeout of 7. COM256 is not loaded, and loading leaves nothing pending.
TEST_F(PortRedirector, LoadsPortsAndOptions) {
    Store(kKey +
          "COM3.Service0=sz:IP:10.0.0.5:3001\n"
          "COM3.CnTmo=dword:00000014\n"
          "COM3.AutoReconPeer=dword:00000001\n"
          "COM7.Service0=sz:\n"
          "COM256.Service0=sz:IP:10.0.0.9:3001\n"
          "newInstall=dword:00000001\n");
    redirector.Load();
    const auto& r = redirector.Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].comPort, "COM3");
    EXPECT_EQ(r[0].ipAddress, "10.0.0.5");
    EXPECT_EQ(r[0].connectionTimeout, 0x14u);
    EXPECT_EQ(r[0].serverReconnect, 1u);
    EXPECT_EQ(r[0].timeoutReconnect, 0u);
    EXPECT_EQ(r[0].status, kStatusUnknown);
    EXPECT_EQ(r[1].comPort, "COM7");
    EXPECT_EQ(r[1].ipAddress, "");
    EXPECT_EQ(r[1].connectionTimeout, 7u);
    EXPECT_EQ(redirector.NewInstall(), 1u);
    EXPECT_FALSE(redirector.HasPendingChanges());

    // ClearNewInstall writes the zero flag to the file at once and keeps the other entries.
    redirector.ClearNewInstall();
    EXPECT_EQ(Saved().Get(kRedirectorKey, "newInstall"), "dword:00000000");
    EXPECT_EQ(Saved().Get(kRedirectorKey, "COM3.Service0"), "sz:IP:10.0.0.5:3001");
}

// Garbage and entries before the section header are skipped. A value without the sz: type drops
// COM2. A bad dword leaves COM4's timeout at 7, an empty key is ignored, and "sz:IP" with no
// address still gives COM5 with an empty IP.
TEST_F(PortRedirector, DamagedStoreLoadsWhatItCan) {
    Store(std::string("\x01\xff garbage\n[unclosed\nCOM1.Service0=sz:IP:1.2.3.4:3001\n") + kKey +
          "COM2.Service0=IP:10.0.0.2:3001\n"  // no type: not a string value
          "COM4.Service0=sz:IP:10.0.0.4:3001\n"
          "COM4.CnTmo=dword:zz\n"
          "=novalue\n"
          "COM5.Service0=sz:IP\n");
    redirector.Load();
    const auto& r = redirector.Records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].comPort, "COM4");
    EXPECT_EQ(r[0].ipAddress, "10.0.0.4");
    EXPECT_EQ(r[0].connectionTimeout, 7u);
    EXPECT_EQ(r[1].comPort, "COM5");
    EXPECT_EQ(r[1].ipAddress, "");
}

// Indexes after loading and queuing are 0 COM3, 1 COM9, 2 COM4 and 3 COM5.
TEST_F(PortRedirector, ApplyWritesTheWholeConfiguration) {
    Store(kKey + "COM3.Service0=sz:IP:10.0.0.5:3001\nCOM9.Service0=sz:IP:10.0.0.9:3001\n" +
          "Other=sz:kept\n" + kService + "NumPorts=dword:00000002\nPort0=dword:3\nPort1=dword:9\n");
    redirector.Load();
    redirector.QueueNew("COM4", "");
    redirector.QueueNew("COM5", "10.0.0.6");
    ASSERT_TRUE(redirector.QueueDelete(1));  // COM9
    SRedirectorOptions o = redirector.Options(0);
    o.forceV2Protocol = 1;
    o.connectionTimeout = 250;  // clamped to 100
    redirector.SetOptions(0, o);
    EXPECT_TRUE(redirector.HasPendingChanges());
    EXPECT_EQ(CPortRedirector::StatusText(redirector.Records()[1]), "Queued for deletion");
    EXPECT_EQ(CPortRedirector::StatusText(redirector.Records()[2]), "Queued as new");

    // Adding and deleting ports brings the reboot message. No address changed, so no IP-SETUP is
    // sent and no waiting window opens.
    ASSERT_TRUE(redirector.Apply());
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, kRebootText);
    EXPECT_EQ(host.Messages()[0].caption, "Reboot computer");
    EXPECT_TRUE(host.Windows().empty());  // no IP change, no waiting
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(portsChanged, 1);
    EXPECT_FALSE(redirector.HasPendingChanges());

    // A connection timeout of 250 is stored as 100 (0x64), and Service3 is written empty. COM9's
    // entries are removed while the unrelated "Other" is kept. The service section is rewritten
    // with the three remaining port numbers.
    const CIniFile saved = Saved();
    EXPECT_EQ(saved.Get(kRedirectorKey, "COM3.Service0"), "sz:IP:10.0.0.5:3001");
    EXPECT_EQ(saved.Get(kRedirectorKey, "COM3.ForceV2"), "dword:00000001");
    EXPECT_EQ(saved.Get(kRedirectorKey, "COM3.CnTmo"), "dword:00000064");
    EXPECT_EQ(saved.Get(kRedirectorKey, "COM3.Service3"), "sz:");
    EXPECT_EQ(saved.Get(kRedirectorKey, "COM4.Service0"), "sz:");  // no IP: empty service
    EXPECT_EQ(saved.Get(kRedirectorKey, "COM5.Service0"), "sz:IP:10.0.0.6:3001");
    EXPECT_FALSE(saved.Get(kRedirectorKey, "COM9.Service0"));
    EXPECT_FALSE(saved.Get(kRedirectorKey, "COM9.CnTmo"));
    EXPECT_EQ(saved.Get(kRedirectorKey, "Other"), "sz:kept");
    EXPECT_EQ(saved.Get(kRedirectorServiceKey, "NumPorts"), "dword:00000003");
    EXPECT_EQ(saved.Get(kRedirectorServiceKey, "Port0"), "dword:00000003");
    EXPECT_EQ(saved.Get(kRedirectorServiceKey, "Port1"), "dword:00000004");
    EXPECT_EQ(saved.Get(kRedirectorServiceKey, "Port2"), "dword:00000005");

    // A plain second Apply: nothing added or deleted, so no reboot message.
    ASSERT_TRUE(redirector.Apply());
    EXPECT_EQ(host.Messages().size(), 1u);

    // The PC Settings list: ports with an address, opened over TCP.
    EXPECT_EQ(CPortRedirector::PortListEntries(folder / kRedirectorFileName),
              (std::vector<std::string>{"Ethernet Com Port COM3 (tcp:10.0.0.5:3001)",
                                        "Ethernet Com Port COM5 (tcp:10.0.0.6:3001)"}));
}

// Only the port whose board has a known MAC gets an IP-SETUP. The other port's new address is only
// saved. No message is shown, and the waiting window's dots grow at each step.
TEST_F(PortRedirector, IpChangeSendsIpSetupAndWaitsForTheReboot) {
    Store(kKey + "COM3.Service0=sz:IP:10.0.0.5:3001\nCOM4.Service0=sz:IP:10.0.0.7:3001\n");
    redirector.Load();
    redirector.Records()[0].hardwareAddress = "00-20-4A-12-34-56";
    redirector.SetPendingIp(0, "10.0.0.8");
    // A port whose board was not found: its address changes, no board is told.
    redirector.SetPendingIp(1, "10.0.0.9");
    ASSERT_TRUE(redirector.Apply());
    EXPECT_EQ(sent, std::vector<std::string>{"10.0.0.8 00-20-4A-12-34-56"});
    EXPECT_TRUE(host.Messages().empty());
    ASSERT_EQ(host.Windows().size(), 1u);
    const auto& texts = host.Windows()[0]->texts;
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], std::string(kSavedWaitingText) + ".");
    EXPECT_EQ(texts[1], std::string(kSavedWaitingText) + "...");
    EXPECT_EQ(texts[2], std::string(kSavedWaitingText) + ".....");
    EXPECT_EQ(Saved().Get(kRedirectorKey, "COM3.Service0"), "sz:IP:10.0.0.8:3001");
    EXPECT_EQ(Saved().Get(kRedirectorKey, "COM4.Service0"), "sz:IP:10.0.0.9:3001");
}

// The first delete leaves one port. The second would leave none, so it is refused with an error
// and the record stays unmarked.
TEST_F(PortRedirector, LastPortCannotBeDeleted) {
    Store(kKey + "COM3.Service0=sz:IP:10.0.0.5:3001\nCOM4.Service0=sz:IP:10.0.0.7:3001\n");
    redirector.Load();
    EXPECT_TRUE(redirector.QueueDelete(0));
    EXPECT_FALSE(redirector.QueueDelete(1));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, kDeleteLastText);
    EXPECT_EQ(host.Messages()[0].caption, "Error");
    EXPECT_FALSE(redirector.Records()[1].queuedForDeletion);
}

// Discard asks only when something is pending. No keeps the queued port and returns false; Yes
// reloads from the file and drops it.
TEST_F(PortRedirector, DiscardAsksAndReloads) {
    Store(kKey + "COM3.Service0=sz:IP:10.0.0.5:3001\n");
    redirector.Load();
    EXPECT_TRUE(redirector.Discard());  // nothing pending: no question
    EXPECT_TRUE(host.Messages().empty());

    redirector.QueueNew("COM4", "10.0.0.6");
    host.Script({MsgAnswer::No});
    EXPECT_FALSE(redirector.Discard());
    EXPECT_EQ(redirector.Records().size(), 2u);
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, kDiscardText);
    EXPECT_EQ(host.Messages()[0].caption, "Save changes");
    EXPECT_EQ(host.Messages()[0].buttons, MsgButtons::YesNo);

    host.Script({MsgAnswer::Yes});
    EXPECT_TRUE(redirector.Discard());
    EXPECT_EQ(redirector.Records().size(), 1u);
    EXPECT_FALSE(redirector.HasPendingChanges());
}

// With COM1 and COM3 redirected, the three free names are taken from COM1 upward, skipping those
// two.
TEST_F(PortRedirector, FreePortsSkipTheRedirectedOnes) {
    Store(kKey + "COM1.Service0=sz:\nCOM3.Service0=sz:\n");
    redirector.Load();
    EXPECT_EQ(redirector.FreeComPorts(3), (std::vector<std::string>{"COM2", "COM4", "COM5"}));
}

}  // namespace
