// Loading, queuing and applying the redirected COM ports.
#include "ethernet/PortRedirector.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "common/Host.h"
#include "common/Text.h"
#include "serial/PerformanceTimer.h"

namespace {

constexpr int kMaxPortNumber = 255;

// The port number n of "COM%d"; -1 for another name.
int PortNumber(const std::string& comPort) {
    // "COM" alone is too short; "COM3x" fails the end check and "COM-1" fails the range check, so
    // only COM0 to COM255 give a number.
    if (comPort.size() < 4 || comPort.rfind("COM", 0) != 0)
        return -1;
    char* end = nullptr;
    long n = std::strtol(comPort.c_str() + 3, &end, 10);
    if (*end != '\0' || n < 0 || n > kMaxPortNumber)
        return -1;
    return static_cast<int>(n);
}

// The IP address of a service value "IP:10.0.0.5:3001": without the first three characters
// and without the part from the last ':' on.
std::string ServiceIp(const std::string& value) {
    // Shorter values give an empty address, which ServicePortName and PortListEntries treat as no
    // port.
    if (value.size() <= 3)
        return {};
    std::string rest = value.substr(3);
    const std::size_t colon = rest.rfind(':');
    return colon == std::string::npos ? rest : rest.substr(0, colon);
}

const char* const kOptionNames[] = {"AutoReconErr", "AutoReconPeer", "ListenInband", "ForceV2",
                                    "CnTmo"};

}  // namespace

CPortRedirector::CPortRedirector(std::filesystem::path storeFile) : store_(std::move(storeFile)) {}

void CPortRedirector::Load() {
    records_.clear();
    modified_ = false;
    store_.Reload();
    newInstall_ = store_.GetDword(kRedirectorKey, "newInstall").value_or(0);
    // Every name from COM0 to COM255 is probed; a port exists only when its Service0 value is a
    // string.
    for (int n = 0; n <= kMaxPortNumber; ++n) {
        const std::string port = Format("COM%d", n);
        std::optional<std::string> service = store_.GetString(kRedirectorKey, port + ".Service0");
        if (!service)
            continue;
        STovoEInfo r;
        r.ipAddress = ServiceIp(*service);
        r.comPort = port;
        r.timeoutReconnect = store_.GetDword(kRedirectorKey, port + ".AutoReconErr").value_or(0);
        r.serverReconnect = store_.GetDword(kRedirectorKey, port + ".AutoReconPeer").value_or(0);
        r.inbandListen = store_.GetDword(kRedirectorKey, port + ".ListenInband").value_or(0);
        r.forceV2Protocol = store_.GetDword(kRedirectorKey, port + ".ForceV2").value_or(0);
        // These defaults match SRedirectorOptions, so a port without stored options shows the same
        // values as a new one.
        r.connectionTimeout = store_.GetDword(kRedirectorKey, port + ".CnTmo").value_or(7);
        // loadedFromStore lets Apply tell a deleted stored port or an added new port apart, which
        // decides the reboot message.
        r.loadedFromStore = true;
        records_.push_back(r);
    }
}

std::vector<std::size_t> CPortRedirector::PortIndexes() const {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].IsPort())
            indexes.push_back(i);
    return indexes;
}

void CPortRedirector::ClearNewInstall() {
    newInstall_ = 0;
    // The file is reloaded so only "newInstall" changes; unapplied port changes live in records_
    // and are not touched.
    store_.Reload();
    store_.SetDword(kRedirectorKey, "newInstall", 0);
    store_.Save();
}

void CPortRedirector::QueueNew(const std::string& comPort, const std::string& ip) {
    for (STovoEInfo& r : records_)
        if (r.comPort == comPort) {
            r.newIpAddress = ip;
            r.queuedForDeletion = false;
            modified_ = true;
            return;
        }
    STovoEInfo r;
    r.comPort = comPort;
    r.ipAddress = ip;
    r.queuedAsNew = true;
    records_.push_back(r);
    modified_ = true;
}

bool CPortRedirector::QueueDelete(std::size_t index) {
    if (index >= records_.size() || !records_[index].IsPort())
        return false;
    // The count includes the port being deleted: with two ports, one already queued, remaining is
    // 1 and the request is refused.
    const auto remaining = std::count_if(records_.begin(), records_.end(), [](const auto& r) {
        return r.IsPort() && !r.queuedForDeletion;
    });
    if (remaining <= 1) {
        Host().MessageBox(kDeleteLastText, "Error", MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    records_[index].queuedForDeletion = true;
    modified_ = true;
    return true;
}

void CPortRedirector::SetPendingIp(std::size_t index, const std::string& ip) {
    if (index >= records_.size())
        return;
    STovoEInfo& r = records_[index];
    // A port that was never applied takes the address as it is; a board keeps its old
    // address until the IP-SETUP command has been sent.
    if (r.queuedAsNew || r.ipAddress.empty())
        r.ipAddress = ip;
    else
        r.newIpAddress = ip;
    modified_ = true;
}

SRedirectorOptions CPortRedirector::Options(std::size_t index) const {
    SRedirectorOptions o;
    if (index >= records_.size())
        return o;
    const STovoEInfo& r = records_[index];
    o.timeoutReconnect = r.timeoutReconnect;
    o.serverReconnect = r.serverReconnect;
    o.inbandListen = r.inbandListen;
    o.forceV2Protocol = r.forceV2Protocol;
    o.connectionTimeout = r.connectionTimeout;
    return o;
}

void CPortRedirector::SetOptions(std::size_t index, const SRedirectorOptions& o) {
    if (index >= records_.size())
        return;
    STovoEInfo& r = records_[index];
    r.timeoutReconnect = o.timeoutReconnect;
    r.serverReconnect = o.serverReconnect;
    r.inbandListen = o.inbandListen;
    r.forceV2Protocol = o.forceV2Protocol;
    // A timeout of 0 becomes 1 and 250 becomes 100.
    r.connectionTimeout = std::clamp<std::uint32_t>(o.connectionTimeout, 1, 100);
    modified_ = true;
}

std::vector<std::string> CPortRedirector::FreeComPorts(std::size_t count) const {
    std::set<int> used;
    // Ports queued for deletion still count as used, so their names are not offered again before
    // Apply.
    for (const STovoEInfo& r : records_)
        if (int n = PortNumber(r.comPort); n >= 0)
            used.insert(n);
    std::vector<std::string> free;
    // Numbering starts at 1, so COM0 is never offered. With COM1 and COM3 used and count 2, the
    // result is COM2 and COM4.
    for (int n = 1; n <= kMaxPortNumber && free.size() < count; ++n)
        if (!used.count(n))
            free.push_back(Format("COM%d", n));
    return free;
}

void CPortRedirector::WriteRecord(const STovoEInfo& r, std::uint32_t& numPorts) {
    const std::string& p = r.comPort;
    // A port without an address is written with an empty string, which PortListEntries then leaves
    // out.
    store_.SetString(
        kRedirectorKey, p + ".Service0",
        r.ipAddress.empty() ? std::string() : "IP:" + r.ipAddress + kServicePortSuffix);
    for (int i = 1; i <= 3; ++i)
        store_.SetString(kRedirectorKey, Format("%s.Service%d", p.c_str(), i), "");
    store_.SetDword(kRedirectorKey, p + ".AutoReconErr", r.timeoutReconnect);
    store_.SetDword(kRedirectorKey, p + ".AutoReconPeer", r.serverReconnect);
    store_.SetDword(kRedirectorKey, p + ".ListenInband", r.inbandListen);
    store_.SetDword(kRedirectorKey, p + ".ForceV2", r.forceV2Protocol);
    store_.SetDword(kRedirectorKey, p + ".CnTmo", r.connectionTimeout);
    // Each numbered port gets the next PortN value: ports COM3 and COM7 give Port0=3 and Port1=7,
    // and Apply then writes NumPorts=2.
    if (int n = PortNumber(p); n >= 0) {
        store_.SetDword(kRedirectorServiceKey, Format("Port%u", numPorts),
                        static_cast<std::uint32_t>(n));
        ++numPorts;
    }
}

bool CPortRedirector::Apply() {
    const bool addedOrDeleted = std::any_of(records_.begin(), records_.end(), [](const auto& r) {
        return r.IsPort() && ((r.queuedForDeletion && r.loadedFromStore) ||
                              (r.queuedAsNew && !r.loadedFromStore));
    });
    if (addedOrDeleted)
        Host().MessageBox(kRebootText, "Reboot computer", MsgButtons::Ok, MsgIcon::Information);

    // The file is read again so that values of other programs' keys survive the rewrite.
    store_.Reload();
    // Old values of every port, including the ones being deleted, are removed before deleted
    // records are dropped below; the other way round, a deleted port's values would stay in the
    // file.
    for (const STovoEInfo& r : records_) {
        if (!r.IsPort())
            continue;
        for (const char* option : kOptionNames)
            store_.DeleteValue(kRedirectorKey, r.comPort + "." + option);
        for (int i = 0; i <= 3; ++i)
            store_.DeleteValue(kRedirectorKey, Format("%s.Service%d", r.comPort.c_str(), i));
    }
    // All PortN values are removed because WriteRecord renumbers them from 0.
    for (const std::string& name : store_.ValueNames(kRedirectorServiceKey))
        if (name.rfind("Port", 0) == 0)
            store_.DeleteValue(kRedirectorServiceKey, name);
    std::erase_if(records_, [](const STovoEInfo& r) { return r.IsPort() && r.queuedForDeletion; });

    bool ipChanged = false;
    for (STovoEInfo& r : records_) {
        if (r.newIpAddress.empty())
            continue;
        // Without its hardware address no board can be told: only the port follows.
        if (ipSetup_ && !r.hardwareAddress.empty())
            ipSetup_(r.newIpAddress, r.hardwareAddress);
        r.ipAddress = r.newIpAddress;
        // The reboot wait happens only when at least one board was actually sent an IP-SETUP.
        ipChanged = ipChanged || !r.hardwareAddress.empty();
        r.newIpAddress.clear();
    }

    // The key is created even when no port record follows, so the section exists in the written
    // file.
    store_.CreateKey(kRedirectorKey);
    std::uint32_t numPorts = 0;
    for (STovoEInfo& r : records_) {
        if (!r.IsPort())
            continue;
        WriteRecord(r, numPorts);
        r.queuedAsNew = false;
        r.loadedFromStore = true;
    }
    store_.SetDword(kRedirectorServiceKey, "NumPorts", numPorts);
    // Save returns an error code, so an empty code means success. On failure modified_ stays set
    // and the changes remain pending.
    const bool saved = !store_.Save();
    if (!saved)
        Host().MessageBox(kStoreFailedText, "Error", MsgButtons::Ok, MsgIcon::Error);
    else
        modified_ = false;

    // The wait and the callback run whether or not the save succeeded.
    if (ipChanged)
        WaitForReboot();
    if (portsChanged_)
        portsChanged_();
    return saved;
}

void CPortRedirector::WaitForReboot() {
    std::unique_ptr<CMessageWindow> window = Host().CreateMessageWindow("", false);
    window->ShowCancel(false);
    window->ShowRetry(false);
    const char* const dots[] = {".", "...", "....."};
    PerformanceTimer timer;
    timer.Start();
    // Each step shows one, three or five dots for about 500 ms; with the default 12000 ms the text
    // changes about 24 times. DispatchAndIdle keeps events flowing while waiting.
    for (int step = 0; timer.Elapsed() < rebootWaitMs_; ++step) {
        window->SetText(std::string(kSavedWaitingText) + dots[step % 3]);
        PerformanceTimer tick;
        tick.Start();
        while (tick.Elapsed() < 500 && timer.Elapsed() < rebootWaitMs_)
            DispatchAndIdle();
    }
}

bool CPortRedirector::Discard() {
    // Without pending changes the table is reloaded without asking.
    if (modified_ && Host().MessageBox(kDiscardText, "Save changes", MsgButtons::YesNo,
                                       MsgIcon::Question) == MsgAnswer::No)
        return false;
    Load();
    return true;
}

std::string CPortRedirector::StatusText(const STovoEInfo& r) {
    // Queue states take precedence over the board's status, and deletion over new.
    if (r.queuedForDeletion)
        return "Queued for deletion";
    if (r.queuedAsNew)
        return "Queued as new";
    switch (r.status) {
        case kStatusOnLine:
            return "On line";
        case kStatusOffLine:
            return "Off line";
        default:
            return "Unknown";
    }
}

std::string CPortRedirector::ServicePortName(const std::string& serviceValue) {
    const std::string ip = ServiceIp(serviceValue);
    if (ip.empty())
        return {};
    const std::size_t colon = serviceValue.rfind(':');
    return "tcp:" + ip + serviceValue.substr(colon);
}

std::vector<std::string> CPortRedirector::PortListEntries(const std::filesystem::path& storeFile) {
    // A separate store is read from the file, so unapplied changes in a CPortRedirector do not
    // appear in the list.
    CRegistryStore store(storeFile);
    store.Reload();
    std::vector<std::string> entries;
    for (int n = 0; n <= kMaxPortNumber; ++n) {
        std::optional<std::string> service =
            store.GetString(kRedirectorKey, Format("COM%d.Service0", n));
        if (!service)
            continue;
        const std::string name = ServicePortName(*service);
        if (!name.empty())
            entries.push_back(Format("Ethernet Com Port COM%d (%s)", n, name.c_str()));
    }
    return entries;
}
