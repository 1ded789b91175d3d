// Logic of the Ethernet com port page.
#include "ethernet/ConfigTovoE.h"

#include <arpa/inet.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <thread>

#include "common/HomeFolder.h"
#include "common/Host.h"
#include "serial/PerformanceTimer.h"

// Declares the process environment so that posix_spawn can pass it on to the discovery tool.
extern char** environ;

// IP-SETUP requests coming from the redirector are sent through this page's discovery object. The
// send result is dropped there.
CConfigTovoE::CConfigTovoE(std::filesystem::path storeFile, SDiscoverySettings discovery)
    : redirector_(std::move(storeFile)), discovery_(std::move(discovery)) {
    redirector_.SetIpSetupSender(
        [this](const std::string& ip, const std::string& mac) { discovery_.ChangeIp(ip, mac); });
}

// Stored records load first. That way discovery marks them on-line and fills in their hardware
// addresses instead of appending the same boards as new records.
void CConfigTovoE::Start() {
    redirector_.Load();
    Discover();
    cards_.Load();
}

void CConfigTovoE::Discover() {
    // The wait cursor covers the blocking discovery, which lasts at least silenceMs.
    Host().SetWaitCursor(true);
    discovery_.Discover(redirector_.Records());
    Host().SetWaitCursor(false);
}

std::vector<STovoERow> CConfigTovoE::Rows() const {
    std::vector<STovoERow> rows;
    const auto& records = redirector_.Records();
    // Each row keeps index i of its record, so later edits address the record rather than the
    // row's position in the list.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const STovoEInfo& r = records[i];
        if (!r.IsPort())
            continue;
        // A pending new address is shown in place of the current one.
        rows.push_back({i, r.comPort, r.newIpAddress.empty() ? r.ipAddress : r.newIpAddress,
                        r.hardwareAddress, CPortRedirector::StatusText(r)});
    }
    return rows;
}

std::vector<STovoEInfo> CConfigTovoE::Boards() const {
    std::vector<STovoEInfo> boards;
    // Only on-line records with a hardware address count. Discover clears both of these at its
    // start.
    for (const STovoEInfo& r : redirector_.Records())
        if (r.status == kStatusOnLine && !r.hardwareAddress.empty())
            boards.push_back(r);
    return boards;
}

std::string CConfigTovoE::NewPortButtonText(int row) const {
    const std::vector<STovoERow> rows = Rows();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return "New Com Port...";
    const STovoERow& r = rows[static_cast<std::size_t>(row)];
    // A com port name shorter than seven characters with no IP address offers "New IP Address...".
    // Every other case, including no row or an out-of-range row, offers "New Com Port...".
    if (r.comPort.size() < 7)
        return r.ipAddress.empty() ? "New IP Address..." : "New Com Port...";
    return "New Com Port...";
}

bool CConfigTovoE::ChangeIpAllowed(const std::string& figures, const std::string& ip) {
    if (figures.size() != 12)
        return false;
    for (char c : figures)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    in_addr address{};
    return figures > "000000000000" && ip > "0.0.0.0" &&
           ::inet_pton(AF_INET, ip.c_str(), &address) == 1;
}

bool CConfigTovoE::ChangeIp(const std::string& newIp, const std::string& hardwareAddress) {
    if (Host().MessageBox(kConfirmIpChangeText, kConfirmIpChangeCaption, MsgButtons::YesNo,
                          MsgIcon::Question) != MsgAnswer::Yes)
        return false;
    // Every record goes off-line before the command is sent. The final Discover marks again those
    // boards that answer.
    for (STovoEInfo& r : redirector_.Records())
        r.status = kStatusOffLine;
    std::unique_ptr<CMessageWindow> window = Host().CreateMessageWindow("", false);
    window->ShowCancel(false);
    window->ShowRetry(false);
    window->SetText("Waiting for JIG-E to reboot.");
    // On a failed send, the waiting window closes before the error box shows.
    if (!discovery_.ChangeIp(newIp, hardwareAddress)) {
        window.reset();
        Host().MessageBox("Unable to send the IP address change to " + hardwareAddress, "Error",
                          MsgButtons::Ok, MsgIcon::Error);
        return false;
    }
    const char* const dots[] = {".", "...", "....."};
    PerformanceTimer timer;
    timer.Start();
    // Cycles the dots every 500 ms until changeIpWaitMs_ has passed, handling events meanwhile.
    // With the default 11000 ms, that is about 22 text updates.
    for (int step = 0; timer.Elapsed() < changeIpWaitMs_; ++step) {
        window->SetText(std::string(kWaitingForRebootText) + dots[step % 3]);
        PerformanceTimer tick;
        tick.Start();
        while (tick.Elapsed() < 500 && timer.Elapsed() < changeIpWaitMs_)
            DispatchAndIdle();
    }
    window.reset();
    // After the wait, the stored ports are reloaded, the separate tool is launched and the network
    // is searched again.
    redirector_.Load();
    StartDiscoveryTool();
    Discover();
    return true;
}

std::filesystem::path CConfigTovoE::DiscoveryTool() const {
    std::error_code error;
    // Looks first in toolFolder_ when it is set, otherwise in the home folder. With toolFolder_
    // set, that is the only place looked at and PATH is skipped.
    const std::filesystem::path home =
        (toolFolder_.empty() ? HomeFolderPath() : toolFolder_) / kDiscoveryToolName;
    if (::access(home.c_str(), X_OK) == 0)
        return home;
    if (!toolFolder_.empty())
        return {};
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    std::size_t start = 0;
    // Walks PATH split on ':'. The <= lets the last entry be read, and empty entries, where end
    // equals start, are skipped. For example, "/a::/b" tries /a and /b.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, end - start)) / kDiscoveryToolName;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool CConfigTovoE::StartDiscoveryTool() const {
    const std::filesystem::path tool = DiscoveryTool();
    if (tool.empty())
        return false;
    const std::string program = tool.string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    // Spawns without waiting for the tool. The result is false only when the spawn itself fails.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // The tool runs on its own; its end is collected so that it leaves no zombie behind.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}
